// Attribution of a line to its enclosing entity; see enclosing_entity.h.
#include "parse/enclosing_entity.h"

#include "parse/file_graph.h"

namespace graph {
namespace {

bool contains(const parser::ParsedEntity& entity, std::uint64_t line, LineSpan span) {
  switch (span) {
    case LineSpan::start_only: return entity.start_line <= line;
    case LineSpan::through_end: return entity.start_line <= line && line <= entity.end_line;
    case LineSpan::row_inside: return entity.start_line <= line + 1 && line < entity.end_line;
  }
  return false;
}

}  // namespace

bool is_function_like(parser::NodeKind kind) {
  return kind == parser::NodeKind::Function || kind == parser::NodeKind::Method ||
         kind == parser::NodeKind::Route;
}

const parser::ParsedEntity* enclosing_entity(const std::vector<parser::ParsedEntity>& entities,
                                             std::uint64_t line, LineSpan span) {
  const parser::ParsedEntity* best = nullptr;
  for (const parser::ParsedEntity& entity : entities) {
    if (!is_function_like(entity.kind) || !contains(entity, line, span)) continue;
    if (best == nullptr || entity.start_line >= best->start_line) best = &entity;
  }
  return best;
}

std::string enclosing_entity_id(std::string_view file_path,
                                const std::vector<parser::ParsedEntity>& entities,
                                std::uint64_t line, LineSpan span) {
  if (const parser::ParsedEntity* entity = enclosing_entity(entities, line, span))
    return entity_node_id(file_path, *entity, entities);
  return node_id(file_path, parser::NodeKind::File, file_path);
}

}  // namespace graph
