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
#include "mcp/kept_copies.h"
#include "mcp/server_state.h"

namespace mcp {
namespace {

struct SnapshotNode {
  std::string_view name, file_path;
  std::int64_t start_line = 0;
  bool callable = false;
};

bool is_callable_label(std::string_view label) {
  return label == "FUNCTION" || label == "METHOD" || label == "ROUTE";
}

bool is_type_label(std::string_view label) {
  return label == "CLASS" || label == "STRUCT" || label == "INTERFACE" || label == "TRAIT" || label == "ENUM";
}

backend::CallSite site_of(const SnapshotNode& node, std::int64_t call_line) {
  return {std::string(node.name), std::string(node.file_path), node.start_line, call_line};
}

// The call graph's build from the kept node list and the CALLS edges: the
// callable and type nodes by id (the last node of an id wins), the
// callables by lower-cased name, and both maps filled edge by edge.
class CallGraphBuilder {
 public:
  explicit CallGraphBuilder(const SnapshotNodes& nodes) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const KeptNode row = nodes.node(i);
      const bool callable = is_callable_label(row.node_type);
      if (!callable && !is_type_label(row.node_type)) continue;
      table_[row.id] = {row.name, row.file_path, row.start_line, callable};
    }
    for (const auto& [id, node] : table_) {
      if (!node.callable) continue;
      NameIndexEntry& entry = index_[base::to_lower_unicode(node.name)];
      if (entry.key.empty()) entry.key = base::to_lower_unicode(node.name);
      entry.symbols.push_back(site_of(node, 0));
    }
    // A placeholder matches the first entry, in the index's own order, of
    // one symbol whose key is the placeholder's name or follows one of its
    // "_": the rank of each such entry finds that first one by lookups.
    std::size_t rank = 0;
    for (const auto& [key, entry] : index_) {
      if (entry.symbols.size() == 1) single_rank_.emplace(key, rank);
      ++rank;
    }
  }

  void add(const backend::CallEdgeView& edge, GraphSnapshot& snapshot) {
    auto source = table_.find(edge.source);
    if (source == table_.end()) return;
    const SnapshotNode& from = source->second;
    if (auto target = table_.find(edge.target); target != table_.end()) {
      const SnapshotNode& to = target->second;
      if (from.callable) callers_of(&to, to.name, to.file_path, snapshot).push_back(site_of(from, edge.call_line));
      callees_of(from, snapshot).push_back(site_of(to, edge.call_line));
      return;
    }
    if (!from.callable) return;
    const backend::CallSite* candidate = resolve_placeholder(edge.target);
    if (candidate == nullptr) return;
    callers_of(candidate, candidate->name, candidate->file_path, snapshot).push_back(site_of(from, edge.call_line));
    callees_of(from, snapshot).push_back({candidate->name, candidate->file_path, candidate->start_line, edge.call_line});
  }

 private:
  // The callers' list of a symbol, found once per symbol (a table node or
  // a name index entry, both of which stay put while the build lasts).
  std::vector<backend::CallSite>& callers_of(const void* symbol, std::string_view name, std::string_view file_path,
                                             GraphSnapshot& snapshot) {
    auto [list, added] = callers_lists_.try_emplace(symbol, nullptr);
    if (added) list->second = &snapshot.callers[{std::string(name), std::string(file_path)}];
    return *list->second;
  }

  // Edges come grouped by source: the list of the source before is reused.
  std::vector<backend::CallSite>& callees_of(const SnapshotNode& from, GraphSnapshot& snapshot) {
    if (last_callees_ == nullptr || last_from_ != &from) {
      last_callees_ = &snapshot.callees[{std::string(from.name), std::string(from.file_path)}];
      last_from_ = &from;
    }
    return *last_callees_;
  }

  const backend::CallSite* resolve_placeholder(std::string_view target_id) const {
    constexpr std::string_view prefix = "call_";
    if (!target_id.starts_with(prefix)) return nullptr;
    const std::string needle(target_id.substr(prefix.size()));
    if (auto it = index_.find(needle); it != index_.end() && it->second.symbols.size() == 1)
      return &it->second.symbols.front();
    // The keys that match_name_or_suffix would accept: the text after each
    // "_" of the needle (the needle itself is no single-symbol key here).
    std::optional<std::size_t> best;
    std::string_view best_key;
    for (std::size_t at = needle.find('_'); at != std::string::npos; at = needle.find('_', at + 1)) {
      const std::string_view key = std::string_view(needle).substr(at + 1);
      if (auto ranked = single_rank_.find(key); ranked != single_rank_.end() && (!best || ranked->second < *best)) {
        best = ranked->second;
        best_key = ranked->first;
      }
    }
    if (!best) return nullptr;
    return &index_.find(std::string(best_key))->second.symbols.front();
  }

  std::unordered_map<std::string_view, SnapshotNode> table_;
  std::unordered_map<std::string, NameIndexEntry> index_;
  std::unordered_map<std::string_view, std::size_t> single_rank_;  // views of index_'s keys
  std::unordered_map<const void*, std::vector<backend::CallSite>*> callers_lists_;
  const SnapshotNode* last_from_ = nullptr;
  std::vector<backend::CallSite>* last_callees_ = nullptr;
};

// The definition files of a snapshot: a definition's file before that of a
// pass's node of the same name (a parameter named like the function).
void fill_definition_files(const SnapshotNodes& nodes, GraphSnapshot& snapshot) {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (!nodes.is_pass_node(i)) {
      const KeptNode row = nodes.node(i);
      snapshot.definition_files.try_emplace(std::string(row.name), row.file_path);
    }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const KeptNode row = nodes.node(i);
    snapshot.definition_files.try_emplace(std::string(row.name), row.file_path);
  }
  snapshot.has_definition_files = true;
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
  auto kept = SnapshotNodes::build(nodes);
  auto built = build_call_graph(kept,
                                [&](const std::function<void(const backend::CallEdgeView&)>& visit) -> base::Status {
                                  for (const backend::CallEdgeRow& edge : edges)
                                    visit({edge.source, edge.target, edge.call_line});
                                  return {};
                                },
                                std::move(key), generation);
  return std::move(*built);  // edges in hand cannot fail
}

base::Result<GraphSnapshot> build_call_graph(std::shared_ptr<const SnapshotNodes> nodes, const CallEdgeScan& edges,
                                             std::string key, std::uint64_t generation) {
  GraphSnapshot snapshot;
  snapshot.key = std::move(key);
  snapshot.generation = generation;
  CallGraphBuilder builder(*nodes);
  base::Status scanned = edges([&](const backend::CallEdgeView& edge) { builder.add(edge, snapshot); });
  if (!scanned) return std::unexpected(scanned.error());
  fill_definition_files(*nodes, snapshot);
  snapshot.nodes = std::move(nodes);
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
  // One build at a time; the snapshot itself is locked only to read its
  // node list and to put the new one in place, so that symbol lookups are
  // answered while a large call graph is built.
  std::lock_guard building(state.call_graph_build_mutex);
  {
    std::shared_lock lock(state.graph_snapshot_lock);
    if (usable()) return std::nullopt;
  }
  // The node list kept at this very generation is not read again (nothing
  // was written since); otherwise it is loaded as the symbol tools load it.
  auto current_nodes = [&]() -> std::shared_ptr<const SnapshotNodes> {
    std::shared_lock lock(state.graph_snapshot_lock);
    if (snapshot_is_current(state.graph_snapshot, generation, key) && state.graph_snapshot->nodes &&
        state.graph_snapshot->node_generation == nodes_at)
      return state.graph_snapshot->nodes;
    return nullptr;
  };
  std::shared_ptr<const SnapshotNodes> nodes = current_nodes();
  if (!nodes) {
    if (auto failure = load_snapshot_nodes(state)) return failure;
    nodes = current_nodes();
  }
  base::Result<GraphSnapshot> built = base::fail("no graph backend is open");
  {
    std::shared_lock backend_lock(state.backend_lock);
    if (state.backend) {
      const backend::Backend& graph = *state.backend;
      if (!nodes) {
        // The graph moved while its nodes were read: read them for this
        // build alone (the next call builds again anyway).
        auto scanned = SnapshotNodes::build_from([&](const auto& visit) { return graph.scan_all_nodes(visit); });
        if (!scanned) return scanned.error().message();
        nodes = std::move(*scanned);
      }
      built = build_call_graph(nodes, [&](const auto& visit) { return graph.scan_call_edges(visit); }, key,
                               generation);
    }
  }
  if (!built) return built.error().message();
  built->node_generation = nodes_at;
  // Put in place even over a node list loaded meanwhile at a newer
  // generation: the caller reads this call graph, and every reader checks
  // the generations, so an older snapshot is only built again.
  std::unique_lock write(state.graph_snapshot_lock);
  state.graph_snapshot = std::move(*built);
  return std::nullopt;
}

std::optional<std::string> load_snapshot_nodes(McpServerState& state, bool try_kept_copy) {
  const std::uint64_t nodes_at = backend::node_generation();
  const std::uint64_t generation = backend::graph_generation();
  std::string key = current_project_key(state);
  auto usable = [&] { return node_list_is_current(state.graph_snapshot, nodes_at, key); };
  {
    std::shared_lock lock(state.graph_snapshot_lock);
    if (usable()) return std::nullopt;
  }
  if (try_kept_copy && key.empty() && take_kept_copies(state)) {
    std::shared_lock lock(state.graph_snapshot_lock);
    if (usable()) return std::nullopt;
  }
  std::unique_lock write(state.graph_snapshot_lock);
  if (usable()) return std::nullopt;

  base::Result<std::shared_ptr<const SnapshotNodes>> nodes = base::fail("no graph backend is open");
  {
    std::shared_lock backend_lock(state.backend_lock);
    if (state.backend) {
      const backend::Backend& graph = *state.backend;
      nodes = SnapshotNodes::build_from([&](const auto& visit) { return graph.scan_all_nodes(visit); });
    }
  }
  if (!nodes) return nodes.error().message();
  GraphSnapshot snapshot;
  snapshot.key = std::move(key);
  snapshot.generation = generation;
  snapshot.node_generation = nodes_at;
  snapshot.nodes = std::move(*nodes);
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
