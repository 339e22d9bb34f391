#include "parse/function_clauses.h"

#include <string_view>

namespace parser {

bool extends_previous_clause(Walk& walk, TSNode node, const std::string& name, NodeKind kind,
                             SameFunction same_function) {
  TSNode previous = ts_node_prev_named_sibling(node);
  while (!ts_node_is_null(previous) && std::string_view(ts_node_type(previous)) == "comment")
    previous = ts_node_prev_named_sibling(previous);
  if (ts_node_is_null(previous) || !same_function(previous, node, walk.source())) return false;
  // The earlier clause's entity ends where that clause does (stretched
  // over the clauses before it already); the entities of its own body come
  // after it in the list.
  const std::uint64_t previous_end = ts_node_end_point(previous).row;
  auto& entities = walk.out().entities;
  for (auto it = entities.rbegin(); it != entities.rend(); ++it) {
    if (it->name != name || it->kind != kind || it->parent != walk.scope() || it->end_line != previous_end) continue;
    it->end_line = ts_node_end_point(node).row;
    return true;
  }
  return false;
}

}  // namespace parser
