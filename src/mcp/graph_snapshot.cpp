// Building and refreshing the tools' call-graph snapshot; see graph_snapshot.h.
#include "mcp/graph_snapshot.h"

#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "backend/backend.h"
#include "backend/graph_generation.h"
#include "base/unicode_lower.h"
#include "mcp/server_state.h"

namespace mcp {
namespace {

struct SnapshotNode {
  std::string name, file_path;
  std::int64_t start_line = 0;
  bool callable = false;
};

bool is_callable_label(const std::string& label) {
  return label == "FUNCTION" || label == "METHOD" || label == "ROUTE";
}

bool is_type_label(const std::string& label) {
  return label == "CLASS" || label == "STRUCT" || label == "INTERFACE" || label == "TRAIT" || label == "ENUM";
}

backend::CallSite site_of(const SnapshotNode& node, std::int64_t call_line) {
  return {node.name, node.file_path, node.start_line, call_line};
}

const backend::CallSite* resolve_placeholder(const std::string& target_id,
                                             const std::unordered_map<std::string, NameIndexEntry>& index) {
  constexpr std::string_view prefix = "call_";
  if (target_id.size() < prefix.size() || !target_id.starts_with(prefix)) return nullptr;
  const std::string needle = target_id.substr(prefix.size());
  if (auto it = index.find(needle); it != index.end() && it->second.symbols.size() == 1)
    return &it->second.symbols.front();
  for (const auto& [key, entry] : index)
    if (matches_name_or_suffix(needle, entry)) return &entry.symbols.front();
  return nullptr;
}

bool snapshot_is_current(const std::optional<GraphSnapshot>& snapshot, std::uint64_t generation,
                         const std::string& key) {
  return snapshot && snapshot->generation == generation && snapshot->key == key;
}

// The snapshot's node list still shows the stored nodes of this project.
bool node_list_is_current(const std::optional<GraphSnapshot>& snapshot, std::uint64_t node_generation,
                          const std::string& key) {
  return snapshot && snapshot->nodes != nullptr && snapshot->node_generation == node_generation &&
         snapshot->key == key;
}

std::string current_project_key(McpServerState& state) {
  std::shared_lock lock(state.switched_project_lock);
  return state.switched_project.value_or("");
}

}  // namespace

bool matches_name_or_suffix(const std::string& needle, const NameIndexEntry& entry) {
  if (entry.symbols.size() != 1) return false;
  return needle == entry.key || needle.ends_with("_" + entry.key);
}

GraphSnapshot build_graph_snapshot(const std::vector<backend::NodeRow>& nodes,
                                   const std::vector<backend::CallEdgeRow>& edges, std::string key,
                                   std::uint64_t generation) {
  std::unordered_map<std::string, SnapshotNode> table;
  for (const backend::NodeRow& row : nodes) {
    const bool callable = is_callable_label(row.node_type);
    if (!callable && !is_type_label(row.node_type)) continue;
    table[row.id] = {row.name, row.file_path, row.start_line, callable};
  }
  std::unordered_map<std::string, NameIndexEntry> index;
  for (const auto& [id, node] : table) {
    if (!node.callable) continue;
    NameIndexEntry& entry = index[base::to_lower_unicode(node.name)];
    if (entry.key.empty()) entry.key = base::to_lower_unicode(node.name);
    entry.symbols.push_back(site_of(node, 0));
  }

  GraphSnapshot snapshot{std::move(key), {}, {}, generation, 0, {}, true, SnapshotNodes::build(nodes)};
  // A definition's file before that of a pass's node of the same name (a
  // parameter named like the function).
  for (const backend::NodeRow& row : nodes)
    if (!is_pass_node_type(row.node_type)) snapshot.definition_files.try_emplace(row.name, row.file_path);
  for (const backend::NodeRow& row : nodes) snapshot.definition_files.try_emplace(row.name, row.file_path);
  for (const backend::CallEdgeRow& edge : edges) {
    auto source = table.find(edge.source);
    if (source == table.end()) continue;
    const SnapshotNode& from = source->second;
    if (auto target = table.find(edge.target); target != table.end()) {
      const SnapshotNode& to = target->second;
      if (from.callable) snapshot.callers[{to.name, to.file_path}].push_back(site_of(from, edge.call_line));
      snapshot.callees[{from.name, from.file_path}].push_back(site_of(to, edge.call_line));
      continue;
    }
    if (!from.callable) continue;
    const backend::CallSite* candidate = resolve_placeholder(edge.target, index);
    if (candidate == nullptr) continue;
    snapshot.callers[{candidate->name, candidate->file_path}].push_back(site_of(from, edge.call_line));
    snapshot.callees[{from.name, from.file_path}].push_back(
        {candidate->name, candidate->file_path, candidate->start_line, edge.call_line});
  }
  return snapshot;
}

std::optional<std::uint64_t> current_file_path_count(McpServerState& state) {
  const std::uint64_t generation = backend::node_generation();
  const std::string key = current_project_key(state);
  std::shared_lock lock(state.graph_snapshot_lock);
  if (!node_list_is_current(state.graph_snapshot, generation, key)) return std::nullopt;
  return state.graph_snapshot->nodes->named_file_count();
}

std::optional<std::string> load_graph_snapshot(McpServerState& state) {
  // Read before the graph generation: a write landing in between moves
  // both, so the snapshot is at worst rebuilt once more, never kept stale.
  const std::uint64_t nodes_at = backend::node_generation();
  const std::uint64_t generation = backend::graph_generation();
  std::string key = current_project_key(state);
  auto usable = [&] {
    return snapshot_is_current(state.graph_snapshot, generation, key) && state.graph_snapshot->has_call_graph;
  };
  {
    std::shared_lock lock(state.graph_snapshot_lock);
    if (usable()) return std::nullopt;
  }
  std::unique_lock write(state.graph_snapshot_lock);
  if (usable()) return std::nullopt;

  base::Result<std::vector<backend::CallEdgeRow>> edges = base::fail("no graph backend is open");
  base::Result<std::vector<backend::NodeRow>> nodes = base::fail("no graph backend is open");
  {
    std::shared_lock backend_lock(state.backend_lock);
    if (state.backend) {
      edges = state.backend->call_edges();
      if (edges) nodes = state.backend->all_nodes();
    }
  }
  if (!edges) return edges.error().message();
  if (!nodes) return nodes.error().message();
  state.graph_snapshot = build_graph_snapshot(*nodes, *edges, std::move(key), generation);
  state.graph_snapshot->node_generation = nodes_at;
  return std::nullopt;
}

std::optional<std::string> load_snapshot_nodes(McpServerState& state) {
  const std::uint64_t nodes_at = backend::node_generation();
  const std::uint64_t generation = backend::graph_generation();
  std::string key = current_project_key(state);
  auto usable = [&] { return node_list_is_current(state.graph_snapshot, nodes_at, key); };
  {
    std::shared_lock lock(state.graph_snapshot_lock);
    if (usable()) return std::nullopt;
  }
  std::unique_lock write(state.graph_snapshot_lock);
  if (usable()) return std::nullopt;

  base::Result<std::vector<backend::NodeRow>> nodes = base::fail("no graph backend is open");
  {
    std::shared_lock backend_lock(state.backend_lock);
    if (state.backend) nodes = state.backend->all_nodes();
  }
  if (!nodes) return nodes.error().message();
  GraphSnapshot snapshot;
  snapshot.key = std::move(key);
  snapshot.generation = generation;
  snapshot.node_generation = nodes_at;
  snapshot.nodes = SnapshotNodes::build(*nodes);
  snapshot.has_call_graph = false;
  state.graph_snapshot = std::move(snapshot);
  return std::nullopt;
}

std::optional<std::string> path_mismatch_warning(McpServerState& state) {
  base::Result<std::vector<backend::NodeRow>> nodes = base::fail("no graph backend is open");
  {
    std::shared_lock lock(state.backend_lock);
    if (state.backend) nodes = state.backend->all_nodes();
  }
  if (!nodes) return std::nullopt;
  int sampled = 0;
  int missing = 0;
  for (const backend::NodeRow& node : *nodes) {
    if (sampled == 5) break;
    if (node.node_type != "FILE" || node.file_path.empty()) continue;
    ++sampled;
    std::string_view stored = node.file_path;
    while (stored.starts_with("./")) stored.remove_prefix(2);
    std::error_code ec;
    const auto status = std::filesystem::status(state.root / std::filesystem::path(stored), ec);
    if (ec || !std::filesystem::exists(status)) ++missing;
  }
  if (missing < 2) return std::nullopt;
  return fmt::format(
      "⚠  Path mismatch: the graph was indexed at a different path than this MCP server's root ({}). "
      "Results may be empty or stale. Restart with `cvn mcp -p <correct-path>` or re-index with `cvn watch .`",
      state.root.string());
}

}  // namespace mcp
