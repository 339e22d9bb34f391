// Reading one name's part of the stored graph; see name_slice.h.
#include "mcp/name_slice.h"

#include <algorithm>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <vector>

#include <spdlog/spdlog.h>

#include "backend/backend.h"
#include "backend/graph_generation.h"
#include "mcp/server_state.h"
#include "parse/repeated_calls.h"

namespace mcp {

namespace {

std::string project_key(McpServerState& state) {
  std::shared_lock project(state.switched_project_lock);
  return state.switched_project.value_or("");
}

// The nodes a slice of `name` starts from (reads by name): each id with
// its node's stored file, in id order.
using NamedNodes = std::map<std::string, std::string>;
using NamedIds = std::function<base::Result<NamedNodes>(const backend::Backend&)>;

// Every node bearing `name`, by the store's index on names.
base::Result<NamedNodes> stored_ids_named(const backend::Backend& graph, std::string_view name) {
  auto named = graph.nodes_named_or_with_ids({std::string(name)}, {});
  if (!named) return std::unexpected(named.error());
  NamedNodes ids;
  for (backend::NodeRow& row : *named) ids.emplace(std::move(row.id), std::move(row.file_path));
  return ids;
}

// `ids` with those of the nodes qualifying `name`: a method defined out of
// its class is stored under its qualified name ("Worker::run" for run).
base::Result<NamedNodes> with_qualifying_ids(const backend::Backend& graph, std::string_view name, NamedNodes ids) {
  if (name.find_first_of(":.") == std::string_view::npos) {
    auto qualifying = graph.nodes_qualifying(name);
    if (!qualifying) return std::unexpected(qualifying.error());
    for (backend::NodeRow& row : *qualifying) ids.emplace(std::move(row.id), std::move(row.file_path));
  }
  return ids;
}

std::optional<GraphSnapshot> read_slice(McpServerState& state, std::string_view name, CallDirection direction,
                                        const NamedIds& named_ids, bool rows_by_name) {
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
  auto named = named_ids(graph);
  if (!named) return failed(named.error());
  std::vector<std::string> ids;
  for (const auto& [id, file] : *named) ids.push_back(id);

  // The named nodes come again with the other ends: by name where the
  // store has its index on names, else by the ids found.
  const std::vector<std::string> names = rows_by_name ? std::vector<std::string>{std::string(name)}
                                                      : std::vector<std::string>{};
  base::Result<std::vector<backend::CallEdgeRow>> edges;
  base::Result<std::vector<backend::NodeRow>> rows;
  std::set<std::string> other_ends;
  std::optional<std::vector<backend::CallEdgeRow>> by_file;
  if (direction == CallDirection::callers) {
    // Read by the named nodes' files while a load into an empty graph
    // keeps no index on targets and has linked nothing across files.
    auto read = graph.calls_into_unlinked_load({named->begin(), named->end()});
    if (!read) return failed(read.error());
    by_file = std::move(*read);
  }
  if (by_file) {
    // The callers' nodes are point reads by id, with the named ones.
    edges = std::move(*by_file);
    for (const backend::CallEdgeRow& edge : *edges) other_ends.insert(edge.source);
    if (!rows_by_name) other_ends.insert(ids.begin(), ids.end());
    rows = graph.nodes_named_or_with_ids(names, {other_ends.begin(), other_ends.end()});
    if (!rows) return failed(rows.error());
  } else if (direction == CallDirection::callers) {
    // A target called from thousands of places has its callers, nodes and
    // call lines together, in a copy kept beside the edges: its callers'
    // own node rows lie on a page per calling file (~9,000 random pages on
    // a cold cache for twenty thousand callers). The other targets, or
    // all of them where the store keeps no copy, are read as below.
    std::vector<std::string> unlisted = ids;
    std::vector<backend::CallEdgeRow> listed_edges;
    std::vector<backend::NodeRow> listed_callers;
    if (auto listed = graph.listed_callers(ids); !listed) {
      spdlog::info("'{}': callers not read from their copy: {}", name, listed.error().one_line());
    } else if (*listed) {
      listed_edges = std::move((*listed)->edges);
      listed_callers = std::move((*listed)->callers);
      unlisted = std::move((*listed)->unlisted);
    }
    // The callers' nodes are read beside their edges' call lines: on a
    // cold page cache each read is thousands of pages from disk, for a
    // name called from twenty thousand places, and neither needs the
    // other; the callers come first, from the index on targets alone.
    auto sources = graph.call_sources_into(unlisted);
    if (!sources) return failed(sources.error());
    std::set<std::string> wanted(sources->begin(), sources->end());
    if (!rows_by_name) wanted.insert(ids.begin(), ids.end());
    auto callers = std::async(std::launch::async, [&] {
      return graph.nodes_named_or_with_ids(names, {wanted.begin(), wanted.end()});
    });
    edges = graph.call_edges_touching({}, unlisted);
    rows = callers.get();
    if (!edges) return failed(edges.error());
    if (!rows) return failed(rows.error());
    // The copy's sources were read with it, a source it holds no node of
    // included (the store has none).
    for (const backend::CallEdgeRow& edge : listed_edges) wanted.insert(edge.source);
    if (!listed_edges.empty()) {
      edges->insert(edges->end(), std::make_move_iterator(listed_edges.begin()),
                    std::make_move_iterator(listed_edges.end()));
      std::sort(edges->begin(), edges->end(), [](const backend::CallEdgeRow& a, const backend::CallEdgeRow& b) {
        return std::tie(a.source, a.target) < std::tie(b.source, b.target);
      });
      edges->erase(std::unique(edges->begin(), edges->end(),
                               [](const backend::CallEdgeRow& a, const backend::CallEdgeRow& b) {
                                 return a.source == b.source && a.target == b.target;
                               }),
                   edges->end());
    }
    for (const backend::CallEdgeRow& edge : *edges) other_ends.insert(edge.source);
    if (!rows_by_name) other_ends.insert(ids.begin(), ids.end());
    // The reads are snapshots apart: an edge that came or went between
    // them changes which callers the slice holds.
    std::vector<std::string> unread;
    for (const std::string& id : other_ends)
      if (!wanted.contains(id)) unread.push_back(id);
    std::erase_if(*rows, [&](const backend::NodeRow& row) {
      return !(rows_by_name && row.name == name) && !other_ends.contains(row.id);
    });
    if (!unread.empty() || !listed_callers.empty()) {
      // Those read by name or by id come first, so that of a node both
      // reads found the one read with the name's own nodes is kept.
      rows->insert(rows->end(), std::make_move_iterator(listed_callers.begin()),
                   std::make_move_iterator(listed_callers.end()));
      if (!unread.empty()) {
        auto more = graph.nodes_named_or_with_ids({}, unread);
        if (!more) return failed(more.error());
        rows->insert(rows->end(), std::make_move_iterator(more->begin()), std::make_move_iterator(more->end()));
      }
      std::stable_sort(rows->begin(), rows->end(),
                       [](const backend::NodeRow& a, const backend::NodeRow& b) { return a.id < b.id; });
      rows->erase(std::unique(rows->begin(), rows->end(),
                              [](const backend::NodeRow& a, const backend::NodeRow& b) { return a.id == b.id; }),
                  rows->end());
    }
  } else {
    edges = graph.call_edges_touching(ids, {});
    if (!edges) return failed(edges.error());
    for (const backend::CallEdgeRow& edge : *edges) other_ends.insert(edge.target);
    if (!rows_by_name) other_ends.insert(ids.begin(), ids.end());
    rows = graph.nodes_named_or_with_ids(names, {other_ends.begin(), other_ends.end()});
    if (!rows) return failed(rows.error());
  }

  auto slice = build_call_graph(SnapshotNodes::build(*rows),
                                [&](const std::function<void(const backend::CallEdgeView&)>& visit) -> base::Status {
                                  for (const backend::CallEdgeRow& edge : *edges)
                                    visit({edge.source, edge.target, edge.call_line, edge.later_lines});
                                  return {};
                                },
                                std::move(key), generation);
  if (!slice) return failed(slice.error());
  return std::move(*slice);
}

std::optional<GraphSnapshot> read_name_slice(McpServerState& state, std::string_view name, CallDirection direction) {
  return read_slice(
      state, name, direction, [&](const backend::Backend& graph) { return stored_ids_named(graph, name); },
      /*rows_by_name=*/true);
}

}  // namespace

std::optional<GraphSnapshot> qualified_name_slice(McpServerState& state, std::string_view name,
                                                  CallDirection direction) {
  auto named_ids = [&](const backend::Backend& graph) -> base::Result<NamedNodes> {
    auto exact = stored_ids_named(graph, name);
    if (!exact) return exact;
    return with_qualifying_ids(graph, name, std::move(*exact));
  };
  return read_slice(state, name, direction, named_ids, /*rows_by_name=*/false);
}

std::optional<GraphSnapshot> followed_name_slice(McpServerState& state, const SnapshotNodes& followed,
                                                 std::string_view name, CallDirection direction) {
  auto named_ids = [&](const backend::Backend& graph) -> base::Result<NamedNodes> {
    NamedNodes ids;
    followed.for_each_named(name, [&](std::size_t node) {
      ids.emplace(std::string(followed.id(node)), std::string(followed.node(node).file_path));
    });
    // The index on qualified names is kept up through the load.
    return with_qualifying_ids(graph, name, std::move(ids));
  };
  return read_slice(state, name, direction, named_ids, /*rows_by_name=*/false);
}

std::optional<std::vector<backend::CallSite>> followed_callers_by_name(McpServerState& state,
                                                                      const SnapshotNodes& followed,
                                                                      std::string_view name) {
  NamedNodes named;
  followed.for_each_named(name, [&](std::size_t node) {
    named.emplace(std::string(followed.id(node)), std::string(followed.node(node).file_path));
  });
  if (named.empty()) return std::vector<backend::CallSite>{};
  std::shared_lock backend_lock(state.backend_lock);
  if (!state.backend || state.backend->is_graph_service()) return std::nullopt;
  const backend::Backend& graph = *state.backend;
  auto by_file = graph.calls_into_unlinked_load({named.begin(), named.end()});
  if (!by_file) return std::nullopt;
  base::Result<std::vector<backend::CallEdgeRow>> edges;
  if (*by_file) {
    edges = std::move(**by_file);
  } else {
    std::vector<std::string> ids;
    for (const auto& [id, file] : named) ids.push_back(id);
    edges = graph.call_edges_touching({}, ids);
  }
  if (!edges) return std::nullopt;
  std::set<std::string> sources;
  for (const backend::CallEdgeRow& edge : *edges) sources.insert(edge.source);
  auto rows = graph.nodes_named_or_with_ids({}, {sources.begin(), sources.end()});
  if (!rows) return std::nullopt;
  std::map<std::string_view, const backend::NodeRow*> by_id;
  for (const backend::NodeRow& row : *rows) by_id.emplace(row.id, &row);
  // Each distinct (caller, file, line, call line) in that order, as the
  // store's query by name gives them.
  std::set<std::tuple<std::string, std::string, std::int64_t, std::int64_t>> found;
  for (const backend::CallEdgeRow& edge : *edges)
    if (auto source = by_id.find(edge.source); source != by_id.end())
      for (std::int64_t call_line : parser::all_call_lines(edge.call_line, edge.later_lines))
        found.emplace(source->second->name, source->second->file_path, source->second->start_line, call_line);
  std::vector<backend::CallSite> sites;
  for (const auto& [caller, file, line, call_line] : found) sites.push_back({caller, file, line, call_line});
  return sites;
}

std::optional<GraphSnapshot> name_slice(McpServerState& state, std::string_view name, CallDirection direction) {
  if (auto ahead = state.slices_read_ahead.take(project_key(state), name, direction, backend::graph_generation()))
    return ahead;
  return read_name_slice(state, name, direction);
}

void read_slice_ahead(McpServerState& state, std::string_view name, CallDirection direction) {
  if (auto slice = read_name_slice(state, name, direction))
    state.slices_read_ahead.put(std::string(name), direction, std::move(*slice));
}

std::shared_ptr<const SnapshotNodes> prefix_nodes(McpServerState& state, std::string_view prefix, std::uint64_t limit) {
  std::shared_lock backend_lock(state.backend_lock);
  if (!state.backend || state.backend->is_graph_service()) return nullptr;
  auto rows = state.backend->nodes_named_from(prefix, limit);
  if (!rows) {
    spdlog::info("names beginning with '{}' not read from the store: {}", prefix, rows.error().one_line());
    return nullptr;
  }
  return SnapshotNodes::build(*rows);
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
