// The GraphStore operations a store may leave to a default; see graph_store.h.
#include "backend/graph_store.h"

#include <iterator>
#include <set>

namespace backend {

base::Status GraphStore::put_prepared_graphs(std::span<const datalog_store::PreparedFile> files) {
  if (files.size() == 1) return put_graph(*files.front().graph);
  FileGraph joined;
  for (const datalog_store::PreparedFile& file : files) {
    joined.nodes.insert(joined.nodes.end(), file.graph->nodes.begin(), file.graph->nodes.end());
    joined.edges.insert(joined.edges.end(), file.graph->edges.begin(), file.graph->edges.end());
  }
  return put_graph(joined);
}

base::Result<std::optional<std::string>> GraphStore::file_of_node(std::string_view id) {
  auto nodes = all_nodes();
  if (!nodes) return std::unexpected(nodes.error());
  for (const NodeRow& node : *nodes)
    if (node.id == id) return node.file_path;
  return std::nullopt;
}

namespace {

template <typename Keep>
base::Result<std::vector<NodeRow>> nodes_kept(GraphStore& store, Keep keep) {
  auto nodes = store.all_nodes();
  if (!nodes) return std::unexpected(nodes.error());
  std::erase_if(*nodes, [&](const NodeRow& node) { return !keep(node); });
  return nodes;
}

}  // namespace

base::Result<std::vector<NodeRow>> GraphStore::nodes_of_files(const std::vector<std::string>& file_paths) {
  const std::set<std::string_view> wanted(file_paths.begin(), file_paths.end());
  return nodes_kept(*this, [&](const NodeRow& node) { return wanted.contains(node.file_path); });
}

base::Result<std::vector<NodeRow>> GraphStore::nodes_named_any(const std::vector<std::string>& names) {
  const std::set<std::string_view> wanted(names.begin(), names.end());
  return nodes_kept(*this, [&](const NodeRow& node) { return wanted.contains(node.name); });
}

base::Status GraphStore::scan_node_names(const std::function<void(std::string_view)>& visit) {
  auto nodes = all_nodes();
  if (!nodes) return std::unexpected(nodes.error());
  std::set<std::string_view> seen;
  for (const NodeRow& node : *nodes)
    if (seen.insert(node.name).second) visit(node.name);
  return {};
}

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
  for (const CallEdgeRow& edge : *edges) visit({edge.source, edge.target, edge.call_line});
  return {};
}

}  // namespace backend
