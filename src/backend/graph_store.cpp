// The GraphStore operations a store may leave to a default; see graph_store.h.
#include "backend/graph_store.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace backend {

// Answers the store's narrower questions by reading everything through a few basic operations,
// such as all_nodes, all_edges and call_edges, and filtering in memory. The cost therefore grows
// with the whole graph, not with the size of the answer. Errors of the basic reads are passed on
// unchanged. The scans hand out views into rows that live only as long as the scan, so a visitor
// must copy what it keeps.
base::Status GraphStore::put_prepared_graphs(std::span<const datalog_store::PreparedFile> files) {
  // A single file is passed on without copying its graph.
  if (files.size() == 1) return put_graph(*files.front().graph);
  // Several files become one put_graph call, with nodes and edges in file order. Each file's graph
  // pointer must be set, as it is dereferenced unchecked.
  FileGraph joined;
  for (const datalog_store::PreparedFile& file : files) {
    joined.nodes.insert(joined.nodes.end(), file.graph->nodes.begin(), file.graph->nodes.end());
    joined.edges.insert(joined.edges.end(), file.graph->edges.begin(), file.graph->edges.end());
  }
  return put_graph(joined);
}

// Returns the path of the first node with this id. An unknown id gives none, which is distinct
// from a failed read.
base::Result<std::optional<std::string>> GraphStore::file_of_node(std::string_view id) {
  auto nodes = all_nodes();
  if (!nodes) return std::unexpected(nodes.error());
  for (const NodeRow& node : *nodes)
    if (node.id == id) return node.file_path;
  return std::nullopt;
}

base::Result<bool> GraphStore::has_nodes() {
  auto counted = counts();
  if (!counted) return std::unexpected(counted.error());
  return counted->nodes > 0;
}

namespace {

// Shared filter of the node lookups: reads all nodes and erases the unwanted ones in place, so the
// rest keep the store's order.
template <typename Keep>
base::Result<std::vector<NodeRow>> nodes_kept(GraphStore& store, Keep keep) {
  auto nodes = store.all_nodes();
  if (!nodes) return std::unexpected(nodes.error());
  std::erase_if(*nodes, [&](const NodeRow& node) { return !keep(node); });
  return nodes;
}

}  // namespace

base::Result<std::vector<NodeRow>> GraphStore::nodes_of_files(const std::vector<std::string>& file_paths) {
  // The set holds views into the caller's strings, which is enough because it is used only during
  // this call.
  const std::set<std::string_view> wanted(file_paths.begin(), file_paths.end());
  return nodes_kept(*this, [&](const NodeRow& node) { return wanted.contains(node.file_path); });
}

base::Result<std::vector<NodeRow>> GraphStore::nodes_named_or_with_ids(const std::vector<std::string>& names,
                                                                       const std::vector<std::string>& ids) {
  const std::set<std::string_view> named(names.begin(), names.end());
  const std::set<std::string_view> bearing(ids.begin(), ids.end());
  // Either match is enough, and a node that matches by both name and id still appears once.
  return nodes_kept(*this, [&](const NodeRow& node) { return named.contains(node.name) || bearing.contains(node.id); });
}

base::Result<std::vector<NodeRow>> GraphStore::nodes_qualifying(std::string_view name) {
  // The separator is part of the suffix: "run" finds "Server::run", but neither a plain "run" nor
  // "Server::rerun".
  const std::string suffix = "::" + std::string(name);
  return nodes_kept(*this, [&](const NodeRow& node) { return node.name.ends_with(suffix); });
}

base::Result<std::vector<NodeRow>> GraphStore::nodes_named_from(std::string_view, std::uint64_t) {
  // An error and not an empty list, so a caller can tell an unsupported lookup from one without
  // matches.
  return base::fail("this graph store reads no names by their beginning");
}

base::Result<std::vector<NodeRow>> GraphStore::first_nodes_of_type(std::string_view node_type, std::uint64_t limit) {
  std::vector<NodeRow> nodes;
  auto read = scan_all_nodes([&](const NodeView& node) {
    // The visitor has no way to stop the scan, so after the limit is reached the remaining nodes
    // are visited but ignored. The fields are copied into strings because the view ends with the
    // visit.
    if (nodes.size() < limit && node.node_type == node_type)
      nodes.push_back({std::string(node.id), std::string(node.name), std::string(node.node_type),
                       std::string(node.file_path), node.start_line, node.end_line});
  });
  if (!read) return std::unexpected(read.error());
  return nodes;
}

base::Result<bool> GraphStore::has_call_placeholders() {
  auto edges = call_edges();
  if (!edges) return std::unexpected(edges.error());
  return std::ranges::any_of(*edges, [](const CallEdgeRow& edge) { return edge.target.starts_with("call_"); });
}

base::Result<std::vector<CallEdgeRow>> GraphStore::call_edges_touching(const std::vector<std::string>& sources,
                                                                       const std::vector<std::string>& targets) {
  auto edges = call_edges();
  if (!edges) return std::unexpected(edges.error());
  const std::set<std::string_view> from(sources.begin(), sources.end());
  const std::set<std::string_view> to(targets.begin(), targets.end());
  // An edge stays if its source or its target is listed. An empty list matches nothing on its
  // side, so two empty lists give no edges.
  std::erase_if(*edges, [&](const CallEdgeRow& edge) { return !from.contains(edge.source) && !to.contains(edge.target); });
  return edges;
}

base::Result<std::optional<ListedCallers>> GraphStore::listed_callers(const std::vector<std::string>&) {
  // The empty optional says that this store offers no such listing, which differs from a listing
  // without entries.
  return std::optional<ListedCallers>();
}

base::Result<std::optional<std::vector<CallEdgeRow>>> GraphStore::calls_into_unlinked_load(
    const std::vector<std::pair<std::string, std::string>>&) {
  // Again no answer, as opposed to an empty list of calls.
  return std::optional<std::vector<CallEdgeRow>>();
}

base::Result<std::vector<std::string>> GraphStore::call_sources_into(const std::vector<std::string>& targets) {
  // With no sources given, only the targets select edges.
  auto edges = call_edges_touching({}, targets);
  if (!edges) return std::unexpected(edges.error());
  // The set removes duplicates and sorts: edges from b, a and b again give a, b.
  std::set<std::string> sources;
  for (const CallEdgeRow& edge : *edges) sources.insert(edge.source);
  return std::vector<std::string>(sources.begin(), sources.end());
}

// Like call_sources_into, but over edges of every relation, not only calls.
base::Result<std::vector<std::string>> GraphStore::edge_sources_into(const std::vector<std::string>& targets) {
  auto edges = all_edges();
  if (!edges) return std::unexpected(edges.error());
  const std::set<std::string_view> to(targets.begin(), targets.end());
  std::set<std::string> sources;
  for (const EdgeRow& edge : *edges)
    if (to.contains(edge.target)) sources.insert(edge.source);
  return std::vector<std::string>(sources.begin(), sources.end());
}

base::Result<std::vector<EdgeRow>> GraphStore::edges_out_of(const std::vector<std::string>& sources) {
  auto edges = all_edges();
  if (!edges) return std::unexpected(edges.error());
  const std::set<std::string_view> from(sources.begin(), sources.end());
  std::erase_if(*edges, [&](const EdgeRow& edge) { return !from.contains(edge.source); });
  return edges;
}

// Builds on all_nodes, so a store that implements all_nodes through this scan must supply its own
// scan, or the two would call each other without end. If the read fails, the visitor is never
// called.
base::Status GraphStore::scan_all_nodes(const std::function<void(const NodeView&)>& visit) {
  auto nodes = all_nodes();
  if (!nodes) return std::unexpected(nodes.error());
  for (const NodeRow& node : *nodes)
    visit({node.id, node.name, node.node_type, node.file_path, node.start_line, node.end_line});
  return {};
}

base::Status GraphStore::scan_all_edges(const std::function<void(const EdgeView&)>& visit) {
  auto edges = all_edges();
  if (!edges) return std::unexpected(edges.error());
  for (const EdgeRow& edge : *edges) visit({edge.source, edge.target, edge.relation, edge.call_line});
  return {};
}

base::Status GraphStore::scan_call_edges(const std::function<void(const CallEdgeView&)>& visit) {
  auto edges = call_edges();
  if (!edges) return std::unexpected(edges.error());
  // The views point into the local edge list, which is destroyed on return.
  for (const CallEdgeRow& edge : *edges) visit({edge.source, edge.target, edge.call_line, edge.later_lines});
  return {};
}

// The default uses a single piece and ignores the requested number. Piece 0 is begun before the
// scan, so it is begun even when the store is empty or the read fails.
base::Result<std::vector<std::size_t>> GraphStore::scan_nodes_in_pieces(std::size_t, const NodePieces& begin_piece,
                                                                        std::int64_t* stored_rows) {
  std::int64_t rows = 0;
  const auto visit = begin_piece(0);
  auto scanned = scan_all_nodes([&](const NodeView& node) {
    ++rows;
    visit(node);
  });
  if (!scanned) return std::unexpected(scanned.error());
  // Written only after a complete scan; on failure the caller's count stays as it was. A null
  // pointer means the count is not wanted.
  if (stored_rows) *stored_rows = rows;
  // One entry, for the one piece that was begun.
  return std::vector<std::size_t>{0};
}

// Works as scan_nodes_in_pieces does, with all edges going to piece 0 in scan order.
base::Result<std::vector<std::size_t>> GraphStore::scan_edges_in_pieces(std::size_t, const EdgePieces& begin_piece,
                                                                        std::int64_t* stored_rows) {
  std::int64_t rows = 0;
  const auto visit = begin_piece(0);
  auto scanned = scan_all_edges([&](const EdgeView& edge) {
    ++rows;
    visit(edge);
  });
  if (!scanned) return std::unexpected(scanned.error());
  if (stored_rows) *stored_rows = rows;
  return std::vector<std::size_t>{0};
}

}  // namespace backend
