// Reading one name's part of the stored graph; see name_slice.h.
#include "mcp/name_slice.h"

#include <algorithm>
#include <future>
#include <iterator>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "backend/backend.h"
#include "backend/graph_generation.h"
#include "mcp/server_state.h"

namespace mcp {

namespace {

std::string project_key(McpServerState& state) {
  std::shared_lock project(state.switched_project_lock);
  return state.switched_project.value_or("");
}

std::optional<GraphSnapshot> read_name_slice(McpServerState& state, std::string_view name, CallDirection direction) {
  std::string key = project_key(state);
  std::shared_lock backend_lock(state.backend_lock);
  if (!state.backend || state.backend->is_graph_service()) return std::nullopt;
  const backend::Backend& graph = *state.backend;
  const std::uint64_t generation = backend::graph_generation();
  auto failed = [&](const base::Error& error) -> std::optional<GraphSnapshot> {
    spdlog::info("'{}' not answered from the store: {}", name, error.one_line());
    return std::nullopt;
  };

  auto placeholders = graph.has_call_placeholders();
  if (!placeholders) return failed(placeholders.error());
  if (*placeholders) return std::nullopt;
  const std::vector<std::string> names{std::string(name)};
  auto named = graph.nodes_named_or_with_ids(names, {});
  if (!named) return failed(named.error());
  std::vector<std::string> ids;
  for (const backend::NodeRow& row : *named) ids.push_back(row.id);

  base::Result<std::vector<backend::CallEdgeRow>> edges;
  base::Result<std::vector<backend::NodeRow>> rows;
  std::set<std::string> other_ends;
  if (direction == CallDirection::callers) {
    // The callers' nodes are read beside their edges' call lines: on a
    // cold page cache each read is thousands of pages from disk, for a
    // name called from twenty thousand places, and neither needs the
    // other; the callers come first, from the index on targets alone.
    auto sources = graph.call_sources_into(ids);
    if (!sources) return failed(sources.error());
    auto callers = std::async(std::launch::async, [&] { return graph.nodes_named_or_with_ids(names, *sources); });
    edges = graph.call_edges_touching({}, ids);
    rows = callers.get();
    if (!edges) return failed(edges.error());
    if (!rows) return failed(rows.error());
    for (const backend::CallEdgeRow& edge : *edges) other_ends.insert(edge.source);
    // The two reads are two snapshots: an edge that came or went between
    // them changes which callers the slice holds.
    std::set<std::string> read(sources->begin(), sources->end());
    std::vector<std::string> unread;
    for (const std::string& id : other_ends)
      if (!read.contains(id)) unread.push_back(id);
    std::erase_if(*rows, [&](const backend::NodeRow& row) { return row.name != name && !other_ends.contains(row.id); });
    if (!unread.empty()) {
      auto more = graph.nodes_named_or_with_ids({}, unread);
      if (!more) return failed(more.error());
      rows->insert(rows->end(), std::make_move_iterator(more->begin()), std::make_move_iterator(more->end()));
      std::sort(rows->begin(), rows->end(), [](const backend::NodeRow& a, const backend::NodeRow& b) { return a.id < b.id; });
      rows->erase(std::unique(rows->begin(), rows->end(),
                              [](const backend::NodeRow& a, const backend::NodeRow& b) { return a.id == b.id; }),
                  rows->end());
    }
  } else {
    edges = graph.call_edges_touching(ids, {});
    if (!edges) return failed(edges.error());
    for (const backend::CallEdgeRow& edge : *edges) other_ends.insert(edge.target);
    rows = graph.nodes_named_or_with_ids(names, {other_ends.begin(), other_ends.end()});
    if (!rows) return failed(rows.error());
  }

  auto slice = build_call_graph(SnapshotNodes::build(*rows),
                                [&](const std::function<void(const backend::CallEdgeView&)>& visit) -> base::Status {
                                  for (const backend::CallEdgeRow& edge : *edges)
                                    visit({edge.source, edge.target, edge.call_line});
                                  return {};
                                },
                                std::move(key), generation);
  if (!slice) return failed(slice.error());
  return std::move(*slice);
}

}  // namespace

std::optional<GraphSnapshot> name_slice(McpServerState& state, std::string_view name, CallDirection direction) {
  if (auto ahead = state.slices_read_ahead.take(project_key(state), name, direction, backend::graph_generation()))
    return ahead;
  return read_name_slice(state, name, direction);
}

void read_slice_ahead(McpServerState& state, std::string_view name, CallDirection direction) {
  if (auto slice = read_name_slice(state, name, direction))
    state.slices_read_ahead.put(std::string(name), direction, std::move(*slice));
}

std::shared_ptr<const SnapshotNodes> name_nodes(McpServerState& state, std::string_view name, bool qualifying_too) {
  std::shared_lock backend_lock(state.backend_lock);
  if (!state.backend || state.backend->is_graph_service()) return nullptr;
  const backend::Backend& graph = *state.backend;
  auto named = graph.nodes_named_or_with_ids({std::string(name)}, {});
  if (!named) {
    spdlog::info("'{}' not looked up in the store: {}", name, named.error().one_line());
    return nullptr;
  }
  if (!qualifying_too) return SnapshotNodes::build(*named);
  auto qualifying = graph.nodes_qualifying(name);
  if (!qualifying) {
    spdlog::info("'{}' not looked up in the store: {}", name, qualifying.error().one_line());
    return nullptr;
  }
  // Both reads are in id order, the order of the whole list; a node of
  // both (a name qualifying itself, "a::a" for a::a) is taken once.
  std::vector<backend::NodeRow> rows;
  rows.reserve(named->size() + qualifying->size());
  std::merge(std::make_move_iterator(named->begin()), std::make_move_iterator(named->end()),
             std::make_move_iterator(qualifying->begin()), std::make_move_iterator(qualifying->end()),
             std::back_inserter(rows), [](const backend::NodeRow& a, const backend::NodeRow& b) { return a.id < b.id; });
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [](const backend::NodeRow& a, const backend::NodeRow& b) { return a.id == b.id; }),
             rows.end());
  return SnapshotNodes::build(rows);
}

}  // namespace mcp
