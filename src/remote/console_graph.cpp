// See console_graph.h.
#include "remote/console_graph.h"

#include <mutex>
#include <shared_mutex>

#include "base/text.h"

namespace agent {
namespace {

void repair_utf8(std::string& text) {
  if (!base::is_valid_utf8(text)) text = base::lossy_utf8(text);
}

}  // namespace

std::string console_path(std::string_view stored) {
  if (stored.starts_with("./")) stored.remove_prefix(2);
  return std::string(stored);
}

void prepare_console_rows(ConsoleGraph& graph) {
  for (backend::NodeRow& node : graph.nodes) {
    repair_utf8(node.id);
    repair_utf8(node.name);
    repair_utf8(node.node_type);
    node.file_path = console_path(node.file_path);
    repair_utf8(node.file_path);
  }
  for (backend::EdgeRow& edge : graph.edges) {
    repair_utf8(edge.source);
    repair_utf8(edge.target);
    repair_utf8(edge.relation);
  }
}

ConsoleGraph read_console_graph(mcp::McpServerState& state) {
  ConsoleGraph graph;
  {
    std::shared_lock lock(state.backend_lock);
    if (!state.backend) {
      graph.node_error = "the project's graph is not open yet";
      return graph;
    }
    auto nodes = state.backend->all_nodes();
    if (nodes) graph.nodes = std::move(*nodes);
    else graph.node_error = nodes.error().message();
    if (auto edges = state.backend->all_edges()) graph.edges = std::move(*edges);
  }
  prepare_console_rows(graph);
  return graph;
}

}  // namespace agent
