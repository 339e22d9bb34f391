#include "tools/navigation/called_as.h"

#include <algorithm>

#include <fmt/format.h>

#include "parse/line_base.h"

namespace handlers_core {

namespace {

// The records of a name read to find the definition its calls reach: a
// name called more often is a library's, seldom an imported second name.
constexpr std::size_t kRecordsRead = 2000;

}  // namespace

std::optional<backend::NodeRow> definition_called_as(const backend::Backend& graph, std::string_view name) {
  if (name.empty()) return std::nullopt;
  auto named = graph.nodes_named_or_with_ids({std::string(name)}, {});
  if (!named || std::ranges::any_of(*named, [&](const backend::NodeRow& row) { return row.name == name; }))
    return std::nullopt;
  auto found = graph.definition_called_as(name, kRecordsRead);
  if (!found || !*found) return std::nullopt;
  return std::move(**found);
}

std::string called_as_lead(std::string_view name, const backend::NodeRow& definition) {
  return fmt::format(
      "No definition is named '{}': its calls are linked to '{}' ({}:{}), which its callers import under that "
      "name.\n",
      name, definition.name, definition.file_path, graph::display_line(definition.start_line, definition.node_type));
}

}  // namespace handlers_core
