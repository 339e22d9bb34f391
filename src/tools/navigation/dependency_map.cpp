// The dependency map; see dependency_map.h.
#include "tools/navigation/dependency_map.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tools/navigation/conventions.h"
#include "tools/navigation/file_groups.h"

namespace handlers_core {
namespace {

constexpr std::size_t kCalleesShown = 3;

std::string_view icon_of(std::string_view node_type) {
  if (node_type == "FUNCTION") return "🔸";
  if (node_type == "METHOD") return "🔹";
  if (node_type == "CLASS" || node_type == "STRUCT") return "🔷";
  return "  ";
}

// Views into the fetched rows; they live as long as the call.
struct MapIndexes {
  std::unordered_map<std::string_view, std::string_view> names;  // id -> name, later rows win
  std::unordered_map<std::string_view, std::vector<std::string_view>> calls;  // source -> targets
};

MapIndexes build_indexes(const std::vector<backend::NodeRow>& nodes, const std::vector<backend::EdgeRow>& edges) {
  MapIndexes indexes;
  for (const backend::EdgeRow& edge : edges)
    if (edge.relation == "CALLS") indexes.calls[edge.source].push_back(edge.target);
  for (const backend::NodeRow& row : nodes) indexes.names[row.id] = row.name;
  return indexes;
}

// "      └→ a, b, c\n" with the first known callees, or nothing.
std::string callee_line(const MapIndexes& indexes, std::string_view id) {
  auto calls = indexes.calls.find(id);
  if (calls == indexes.calls.end()) return {};
  std::vector<std::string_view> named;
  for (std::string_view target : calls->second) {
    if (named.size() == kCalleesShown) break;
    if (auto name = indexes.names.find(target); name != indexes.names.end()) named.push_back(name->second);
  }
  if (named.empty()) return {};
  return fmt::format("      └→ {}\n", fmt::join(named, ", "));
}

}  // namespace

mcp::ToolResult handle_code_map(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const std::string filter = optional_text(arguments, "path").value_or("");
  const std::int64_t depth = integer_or(arguments, "depth", 2);

  auto graph = lock_backend(state);
  if (!graph) return std::unexpected(graph.error());
  auto nodes = (*graph)->all_nodes();
  if (!nodes) return backend_failure(nodes.error());
  auto edges = (*graph)->all_edges();
  if (!edges) return backend_failure(edges.error());

  const MapIndexes indexes = build_indexes(*nodes, *edges);
  std::unordered_map<std::string_view, std::vector<const backend::NodeRow*>> groups;
  std::vector<std::string_view> keys;  // first-met order
  for (const backend::NodeRow& row : *nodes) {
    if (row.node_type == "FILE" || row.node_type == "IMPORT") continue;
    if (!path_passes_filter(row.file_path, filter)) continue;
    auto [group, added] = groups.try_emplace(file_group_key(row.file_path));
    if (added) keys.push_back(group->first);
    group->second.push_back(&row);
  }
  // Largest group first; equal sizes by key, so the text is stable.
  std::sort(keys.begin(), keys.end(), [&](std::string_view a, std::string_view b) {
    const auto size_a = groups.at(a).size();
    const auto size_b = groups.at(b).size();
    return size_a != size_b ? size_a > size_b : a < b;
  });

  std::string text = "=== Dependency Map ===\n\n";
  // Unsigned with wrap-around on purpose: a negative depth draws everything.
  const std::uint64_t unsigned_depth = as_count(depth);
  const std::uint64_t max_files = 5 * unsigned_depth;
  const std::uint64_t max_symbols = 3 * unsigned_depth;
  std::uint64_t symbols = 0;
  for (std::string_view key : keys) symbols += groups.at(key).size();
  if (depth != 0) {
    for (std::uint64_t i = 0; i < keys.size() && i < max_files; ++i) {
      const auto& entries = groups.at(keys[i]);
      text += fmt::format("📄 {} ({} items)\n", keys[i], entries.size());
      for (std::uint64_t j = 0; j < entries.size() && j < max_symbols; ++j) {
        text += fmt::format("  {} {}\n", icon_of(entries[j]->node_type), entries[j]->name);
        text += callee_line(indexes, entries[j]->id);
      }
      text += "\n";
    }
  }
  text += fmt::format("Total: {} files, {} symbols\n", keys.size(), symbols);
  return text;
}

}  // namespace handlers_core
