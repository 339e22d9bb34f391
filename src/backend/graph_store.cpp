// The GraphStore operations a store may leave to a default; see graph_store.h.
#include "backend/graph_store.h"

#include <iterator>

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

}  // namespace backend
