// The symbol tools' node list for one call; see symbol_nodes.h.
#include "tools/navigation/symbol_nodes.h"

#include "mcp/graph_snapshot.h"
#include "mcp/kept_copies.h"
#include "mcp/name_slice.h"
#include "mcp/path_matching.h"
#include "mcp/startup_answers.h"

namespace handlers_core {

std::expected<SymbolNodes, std::string> symbol_nodes(mcp::McpServerState& state) {
  bool embedded = false;
  {
    auto access = lock_backend(state);
    if (!access) return std::unexpected(access.error());
    embedded = !(*access)->is_graph_service();
  }
  // A whole list built beside the run's linking is what the answers by
  // name avoid; a call that needs every symbol then waits for the index.
  if (embedded && mcp::defers_whole_node_read(state))
    return std::unexpected(std::string(
        "The start-up index is linking the graph: this answer reads every symbol and comes once the index is done; "
        "call again in a little while."));
  // Lock order: the snapshot before the Backend, so the Backend lock above
  // is released before the snapshot is loaded.
  if (embedded && !mcp::load_snapshot_nodes(state)) {
    std::shared_lock snapshot_lock(state.graph_snapshot_lock);
    // A project switch may have emptied it meanwhile; then dump below.
    if (state.graph_snapshot && state.graph_snapshot->nodes) {
      std::shared_ptr<const mcp::SnapshotNodes> nodes = state.graph_snapshot->nodes;
      return SymbolNodes(std::move(snapshot_lock), std::nullopt, std::move(nodes));
    }
  }
  auto access = lock_backend(state);
  if (!access) return std::unexpected(access.error());
  auto rows = (*access)->all_nodes();
  if (!rows) return backend_failure(rows.error());
  return SymbolNodes({}, std::move(*access), mcp::SnapshotNodes::build(*rows));
}

std::optional<StoreNode> node_from_store(mcp::McpServerState& state, std::string_view name, NameLookup lookup) {
  (void)mcp::take_current_kept_copies(state);  // a kept copy file is taken first, as for the callers
  if (!mcp::node_list_is_cold(state)) return std::nullopt;
  std::shared_ptr<const mcp::SnapshotNodes> nodes = mcp::name_nodes(state, name);
  if (!nodes) return std::nullopt;
  std::optional<mcp::KeptNode> found = lookup(*nodes, name);
  if (!found) return std::nullopt;
  return StoreNode{std::move(nodes), *found};
}

namespace {

std::optional<mcp::KeptNode> hinted_node(const mcp::SnapshotNodes& nodes, std::string_view name,
                                         std::string_view file_hint) {
  std::optional<std::size_t> definition;
  std::optional<std::size_t> any;
  nodes.for_each_named(name, [&](std::size_t index) {
    if (!mcp::file_matches_hint(nodes.node(index).file_path, file_hint)) return;
    if (!any) any = index;
    if (!definition && !nodes.is_pass_node(index)) definition = index;
  });
  if (definition) return nodes.node(*definition);
  if (any) return nodes.node(*any);
  return std::nullopt;
}

}  // namespace

std::expected<PickedNode, std::string> picked_node(mcp::McpServerState& state, std::string_view name,
                                                   NameLookup lookup, std::string_view file_hint) {
  PickedNode picked;
  picked.from_store = node_from_store(state, name, lookup);
  if (picked.from_store) {
    picked.node = picked.from_store->node;
    // The store's slice holds every node of the name.
    if (!file_hint.empty())
      if (auto hinted = hinted_node(*picked.from_store->nodes, name, file_hint)) picked.node = hinted;
    return picked;
  }
  if (mcp::defers_whole_node_read(state)) {
    // Nothing bears or qualifies the name in the store: the names merely
    // containing it come from the whole list, after the index.
    picked.deferred = mcp::deferred_lookup_text(name);
    return picked;
  }
  auto listed = symbol_nodes(state);
  if (!listed) return std::unexpected(listed.error());
  picked.listed.emplace(std::move(*listed));
  picked.node = lookup(**picked.listed, name);
  if (!file_hint.empty())
    if (auto hinted = hinted_node(**picked.listed, name, file_hint)) picked.node = hinted;
  return picked;
}

std::optional<mcp::KeptNode> resolve_name(const mcp::SnapshotNodes& nodes, std::string_view name) {
  // A definition of the name comes before a block or variable of a pass
  // that bears it (a parameter named like the function it shadows).
  std::optional<std::size_t> found = nodes.first_definition_named(name);
  if (!found) found = nodes.first_definition_qualified_by(name);
  if (!found) found = nodes.first_named(name);
  if (!found) found = nodes.first_qualified_by(name);
  if (!found) found = nodes.first_containing(name);
  if (!found) return std::nullopt;
  return nodes.node(*found);
}

}  // namespace handlers_core
