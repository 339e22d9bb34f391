// See methods_of_language.h.
#include "tools/navigation/methods_of_language.h"

#include "mcp/path_matching.h"
#include "parse/call_rules.h"

namespace handlers_core {

std::vector<backend::NodeRow> methods_named_in(const backend::Backend& graph, std::string_view name,
                                               parser::Language language, std::string_view file_hint) {
  std::vector<backend::NodeRow> methods;
  auto rows = graph.nodes_named_or_with_ids({std::string(name)}, {});
  // A failed read returns the same empty vector as a name without methods, so callers cannot tell
  // the two apart.
  if (!rows) return methods;
  for (backend::NodeRow& row : *rows)
    if (row.name == name && row.node_type == "METHOD" && parser::language_of_path(row.file_path) == language &&
        (file_hint.empty() || mcp::file_matches_hint(row.file_path, file_hint)))
      methods.push_back(std::move(row));
  return methods;
}

// The result points into `rows`, so it is valid only while that vector lives and is not changed.
const backend::NodeRow* innermost_class_of(const std::vector<backend::NodeRow>& rows, const backend::NodeRow& method) {
  const backend::NodeRow* holder = nullptr;
  // The latest start line wins: for a method on 12-15, classes on 1-40 and 10-20 both hold it, and
  // 10 > 1 picks the second. On equal start lines the earlier row stays.
  for (const backend::NodeRow& row : rows)
    if (row.node_type == "CLASS" && row.start_line <= method.start_line && method.end_line <= row.end_line &&
        (holder == nullptr || row.start_line > holder->start_line))
      holder = &row;
  return holder;
}

}  // namespace handlers_core
