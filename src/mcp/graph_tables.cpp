// Building and keeping the listing tools' graph tables; see graph_tables.h.
#include "mcp/graph_tables.h"

#include <shared_mutex>

#include "backend/backend.h"
#include "backend/graph_generation.h"
#include "mcp/graph_snapshot.h"
#include "mcp/server_state.h"

namespace mcp {
namespace {

std::string derived_key(std::type_index type, std::string_view key) {
  std::string text = type.name();
  text += '\0';
  text += key;
  return text;
}

std::string current_project_key(McpServerState& state) {
  std::shared_lock lock(state.switched_project_lock);
  return state.switched_project.value_or("");
}

}  // namespace

base::Result<std::shared_ptr<const GraphTables>> GraphTables::build(std::shared_ptr<const SnapshotNodes> nodes,
                                                                    const EdgeScan& edges, backend::GraphCounts counts,
                                                                    bool has_edges, bool has_counts) {
  std::shared_ptr<GraphTables> tables(new GraphTables());
  tables->counts_ = counts;
  tables->has_edges_ = has_edges;
  tables->has_counts_ = has_counts;
  tables->nodes_ = std::move(nodes);
  const SnapshotNodes& kept = *tables->nodes_;

  // Views into the node list's own buffers and into `edge_only_ids_`, both
  // of which stay put for the life of the tables.
  std::unordered_map<std::string_view, std::uint32_t> endpoint_of;
  endpoint_of.reserve(kept.size() + kept.size() / 4);
  tables->node_endpoints_.reserve(kept.size());
  for (std::size_t index = 0; index < kept.size(); ++index) {
    const std::string_view id = kept.node(index).id;
    auto [it, added] = endpoint_of.try_emplace(id, static_cast<std::uint32_t>(tables->endpoints_.size()));
    if (added) tables->endpoints_.push_back({id, static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(index)});
    else tables->endpoints_[it->second].last_node = static_cast<std::uint32_t>(index);
    tables->node_endpoints_.push_back(it->second);
  }

  std::unordered_map<std::string, std::uint32_t> relation_of;
  auto endpoint = [&](std::string_view id) {
    if (auto found = endpoint_of.find(id); found != endpoint_of.end()) return found->second;
    const std::string& owned = *tables->edge_only_ids_.emplace_back(std::make_unique<std::string>(id));
    const auto index = static_cast<std::uint32_t>(tables->endpoints_.size());
    tables->endpoints_.push_back({owned, std::nullopt, std::nullopt});
    endpoint_of.emplace(owned, index);
    return index;
  };
  // Edges come grouped by source and hold a handful of relations: the
  // source and relation of the edge before are tried first.
  std::string last_relation_text;
  std::uint32_t last_relation = 0;
  std::string last_source_text;
  std::optional<std::uint32_t> last_source;
  base::Status scanned = edges([&](const backend::EdgeView& edge) {
    if (tables->relations_.empty() || edge.relation != last_relation_text) {
      auto [relation, added] =
          relation_of.try_emplace(std::string(edge.relation), static_cast<std::uint32_t>(tables->relations_.size()));
      if (added) tables->relations_.emplace_back(edge.relation);
      last_relation_text = edge.relation;
      last_relation = relation->second;
    }
    if (!last_source || edge.source != last_source_text) {
      last_source = endpoint(edge.source);
      last_source_text = edge.source;
    }
    const std::uint32_t target = endpoint(edge.target);
    tables->edges_.push_back({*last_source, target, last_relation});
  });
  if (!scanned) return std::unexpected(scanned.error());
  return std::shared_ptr<const GraphTables>(std::move(tables));
}

std::optional<std::uint32_t> GraphTables::relation_index(std::string_view relation) const {
  for (std::uint32_t i = 0; i < relations_.size(); ++i)
    if (relations_[i] == relation) return i;
  return std::nullopt;
}

void GraphTables::adopt_derived(const GraphTables& other) const {
  std::scoped_lock lock(derived_mutex_, other.derived_mutex_);
  for (const auto& [key, value] : other.derived_) derived_.try_emplace(key, value);
}

std::shared_ptr<const void> GraphTables::find_derived(std::type_index type, std::string_view key) const {
  std::lock_guard lock(derived_mutex_);
  auto found = derived_.find(derived_key(type, key));
  return found == derived_.end() ? nullptr : found->second;
}

std::shared_ptr<const void> GraphTables::keep_derived(std::type_index type, std::string_view key,
                                                      std::shared_ptr<const void> value) const {
  std::lock_guard lock(derived_mutex_);
  return derived_.try_emplace(derived_key(type, key), std::move(value)).first->second;
}

namespace {

// Tables of a fresh dump: nodes, edges and counts read under one shared
// hold of the Backend lock.
std::expected<GraphTablesAccess, std::string> dump_tables(McpServerState& state,
                                                          std::shared_ptr<const SnapshotNodes> nodes, TableNeeds needs) {
  std::shared_lock lock(state.backend_lock);
  if (!state.backend) return std::unexpected(std::string("Graph backend is not open"));
  const backend::Backend& graph = *state.backend;
  if (!nodes) {
    auto scanned = SnapshotNodes::build_from([&](const auto& visit) { return graph.scan_all_nodes(visit); });
    if (!scanned) return std::unexpected(scanned.error().message());
    nodes = std::move(*scanned);
  }
  backend::GraphCounts counts;
  if (needs.counts) {
    auto counted = graph.counts();
    if (!counted) return std::unexpected(counted.error().message());
    counts = *counted;
  }
  auto built = GraphTables::build(
      std::move(nodes),
      [&](const std::function<void(const backend::EdgeView&)>& visit) -> base::Status {
        return needs.edges ? graph.scan_all_edges(visit) : base::Status{};
      },
      counts, needs.edges, needs.counts);
  if (!built) return std::unexpected(built.error().message());
  return *built;
}

bool is_graph_service(McpServerState& state, std::string& error) {
  std::shared_lock lock(state.backend_lock);
  if (!state.backend) {
    error = "Graph backend is not open";
    return false;
  }
  return state.backend->is_graph_service();
}

}  // namespace

std::expected<GraphTablesAccess, std::string> load_graph_tables(McpServerState& state, TableNeeds needs) {
  std::string error;
  const bool service = is_graph_service(state, error);
  if (!error.empty()) return std::unexpected(error);
  if (service) return dump_tables(state, nullptr, needs);

  // Read before the dump: a write landing meanwhile moves the generation,
  // so the tables are at worst rebuilt once more, never kept stale.
  const std::uint64_t nodes_at = backend::node_generation();
  const std::uint64_t generation = backend::graph_generation();
  const std::string key = current_project_key(state);
  // The counts are one query and always kept; the edges only once asked
  // for, so a derived value of the kept tables never depends on edges the
  // tables did not hold (an upgrade adds edges to the same nodes).
  needs.counts = true;
  std::lock_guard kept(state.graph_tables_mutex);
  const bool current = state.graph_tables.tables && state.graph_tables.generation == generation &&
                       state.graph_tables.key == key;
  std::shared_ptr<const GraphTables> previous = current ? state.graph_tables.tables : nullptr;
  // A tool asking for nothing beyond the nodes costs no edge dump: the
  // edges and counts join the kept tables when a tool first needs them.
  if (previous && (!needs.edges || previous->has_edges()) && (!needs.counts || previous->has_counts()))
    return previous;
  if (previous) needs.edges = needs.edges || previous->has_edges();
  state.graph_tables = {};  // the old tables' memory goes before the new are built

  std::shared_ptr<const SnapshotNodes> nodes = previous ? previous->shared_nodes() : nullptr;
  if (!nodes) {
    // One node list serves the symbol tools and these tables: the
    // snapshot's, loaded first when it is not current.
    if (auto failure = load_snapshot_nodes(state)) return std::unexpected(std::move(*failure));
    std::shared_lock snapshot(state.graph_snapshot_lock);
    if (state.graph_snapshot && state.graph_snapshot->nodes && state.graph_snapshot->node_generation == nodes_at &&
        state.graph_snapshot->key == key)
      nodes = state.graph_snapshot->nodes;
  }
  auto tables = dump_tables(state, std::move(nodes), needs);
  if (!tables) return tables;
  if (previous) (*tables)->adopt_derived(*previous);
  state.graph_tables = {*tables, generation, key};
  return *tables;
}

void warm_graph_copies(McpServerState& state) {
  std::string error;
  if (is_graph_service(state, error) || !error.empty()) return;
  // Lightest first, so a call waits only for what it reads: the node list
  // and its lookups (symbol tools), the tables (listing tools), then the
  // call graph (callers and callees), which does not hold the node list.
  if (load_snapshot_nodes(state)) return;
  {
    std::shared_ptr<const SnapshotNodes> nodes;
    {
      std::shared_lock lock(state.graph_snapshot_lock);
      if (state.graph_snapshot) nodes = state.graph_snapshot->nodes;
    }
    if (nodes) nodes->prepare_lookups();
  }
  if (!load_graph_tables(state, {.edges = true, .counts = true})) return;
  (void)load_graph_snapshot(state);
}

}  // namespace mcp
