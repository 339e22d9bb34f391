// Which function, method or route a finding belongs to.
//
// Every per-file pass attributes what it finds (a block, a variable, a taint
// lead, a table access, a configuration read) to the innermost enclosing
// function-like entity, falling back to the file's own node. The passes
// compare their line with the entities' stored rows as plain numbers even
// though a pass line may be one-based and a stored row is zero-based: that is
// the attribution rule the stored graphs were built with, so it stays, and it
// lives only here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "parse/code_records.h"

namespace graph {

// The containment test a pass applies between its line and an entity's
// start and end rows.
enum class LineSpan : std::uint8_t {
  start_only,     // start <= line; the end row is not consulted
  through_end,    // start <= line <= end
  row_inside,     // start <= line + 1 and line < end (line is a zero-based row)
};

// FUNCTION, METHOD or ROUTE.
bool is_function_like(parser::NodeKind kind);

// Among the function-like entities passing the test, the one with the
// greatest start row (the later one in the list on equal rows); nullptr when
// none passes.
const parser::ParsedEntity* enclosing_entity(const std::vector<parser::ParsedEntity>& entities,
                                             std::uint64_t line, LineSpan span);

// The stored id of the enclosing entity, or of the file's own node.
std::string enclosing_entity_id(std::string_view file_path,
                                const std::vector<parser::ParsedEntity>& entities,
                                std::uint64_t line, LineSpan span);

// enclosing_entity_id for many lines of one file, each entity's id made only
// once (a pass attributes thousands of findings to a few entities). Refers
// to its arguments, which must outlive it; one thread at a time.
class EnclosingEntityIds {
 public:
  EnclosingEntityIds(std::string_view file_path, const std::vector<parser::ParsedEntity>& entities);

  const std::string& id_for(std::uint64_t line, LineSpan span);

 private:
  std::string_view file_path_;
  const std::vector<parser::ParsedEntity>& entities_;
  std::vector<const parser::ParsedEntity*> candidates_;  // the function-like ones, in list order
  std::optional<std::vector<std::string>> ids_;  // the ids of `entities_`, made on first need
  std::optional<std::string> file_id_;
  // Answers already given, by line and span: findings cluster on few lines.
  std::unordered_map<std::uint64_t, const std::string*> answers_;
};

}  // namespace graph
