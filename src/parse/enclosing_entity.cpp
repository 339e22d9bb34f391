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

// The rule itself, over any sequence in list order whose items `entity_of`
// turns into entity pointers.
template <typename Items, typename EntityOf>
const parser::ParsedEntity* innermost(const Items& items, EntityOf entity_of, std::uint64_t line, LineSpan span) {
  const parser::ParsedEntity* best = nullptr;
  for (const auto& item : items) {
    const parser::ParsedEntity* entity = entity_of(item);
    if (!is_function_like(entity->kind) || !contains(*entity, line, span)) continue;
    if (best == nullptr || entity->start_line >= best->start_line) best = entity;
  }
  return best;
}

}  // namespace

bool is_function_like(parser::NodeKind kind) {
  return kind == parser::NodeKind::Function || kind == parser::NodeKind::Method ||
         kind == parser::NodeKind::Route;
}

const parser::ParsedEntity* enclosing_entity(const std::vector<parser::ParsedEntity>& entities,
                                             std::uint64_t line, LineSpan span) {
  return innermost(entities, [](const parser::ParsedEntity& e) { return &e; }, line, span);
}

EnclosingEntityIds::EnclosingEntityIds(std::string_view file_path, const std::vector<parser::ParsedEntity>& entities)
    : file_path_(file_path), entities_(entities) {
  for (const parser::ParsedEntity& entity : entities)
    if (is_function_like(entity.kind)) candidates_.push_back(&entity);
}

std::string enclosing_entity_id(std::string_view file_path,
                                const std::vector<parser::ParsedEntity>& entities,
                                std::uint64_t line, LineSpan span) {
  if (const parser::ParsedEntity* entity = enclosing_entity(entities, line, span))
    return entity_node_id(file_path, *entity, entities);
  return node_id(file_path, parser::NodeKind::File, file_path);
}

const std::string& EnclosingEntityIds::id_for(std::uint64_t line, LineSpan span) {
  // Lines beyond 2^62 cannot occur in a text the parser accepts.
  std::uint64_t key = (line << 2) | static_cast<std::uint64_t>(span);
  const std::string*& answer = answers_[key];
  if (answer) return *answer;
  if (const parser::ParsedEntity* entity = innermost(candidates_, [](const parser::ParsedEntity* e) { return e; }, line, span)) {
    // Every id of the file at once: an entity's id can depend on the
    // entities before it (an id two names fold into).
    if (!ids_) ids_ = entity_node_ids(file_path_, entities_);
    answer = &(*ids_)[static_cast<std::size_t>(entity - entities_.data())];
  } else {
    if (!file_id_) file_id_ = node_id(file_path_, parser::NodeKind::File, file_path_);
    answer = &*file_id_;
  }
  return *answer;
}

}  // namespace graph
