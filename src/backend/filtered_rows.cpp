// See filtered_rows.h.
#include "backend/filtered_rows.h"

#include <algorithm>
#include <set>
#include <string>

namespace backend {

base::Result<std::vector<NodeRow>> nodes_where(const Backend& graph, const std::function<bool(const NodeView&)>& keep) {
  std::vector<NodeRow> nodes;
  auto read = graph.scan_all_nodes([&](const NodeView& node) {
    if (!keep(node)) return;
    nodes.push_back({std::string(node.id), std::string(node.name), std::string(node.node_type),
                     std::string(node.file_path), node.start_line, node.end_line});
  });
  if (!read) return std::unexpected(read.error());
  return nodes;
}

base::Result<std::vector<EdgeRow>> edges_where(const Backend& graph, const std::function<bool(const EdgeView&)>& keep) {
  std::vector<EdgeRow> edges;
  auto read = graph.scan_all_edges([&](const EdgeView& edge) {
    if (!keep(edge)) return;
    edges.push_back({std::string(edge.source), std::string(edge.target), std::string(edge.relation), edge.call_line});
  });
  if (!read) return std::unexpected(read.error());
  return edges;
}

base::Result<std::vector<std::string>> node_file_paths(const Backend& graph) {
  std::set<std::string, std::less<>> paths;
  auto read = graph.scan_all_nodes([&](const NodeView& node) {
    if (!node.file_path.empty() && !paths.contains(node.file_path)) paths.emplace(node.file_path);
  });
  if (!read) return std::unexpected(read.error());
  return std::vector<std::string>(paths.begin(), paths.end());
}

base::Result<std::vector<EdgeRow>> edges_of(const Backend& graph, std::initializer_list<std::string_view> relations) {
  const std::vector<std::string_view> wanted(relations);
  return edges_where(graph, [&](const EdgeView& edge) {
    return std::find(wanted.begin(), wanted.end(), edge.relation) != wanted.end();
  });
}

}  // namespace backend
