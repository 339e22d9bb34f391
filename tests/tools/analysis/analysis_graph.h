// A server state over an in-memory embedded store holding hand-made
// nodes and edges, for the analysis tools' handler tests.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend.h"
#include "backend/embedded_graph_store.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "parse/file_graph.h"
#include "store/datalog_store.h"
#include "tools/navigation/hand_made_graph.h"

namespace analysis_testing {

// Nodes are made as the navigation tools' hand-made graphs make them.
using nav_testing::node;

// The relation defaults to Calls, so a test names one only for another kind of edge. Fields not
// set here keep their defaults.
inline parser::CodeEdge edge(std::string source, std::string target,
                             parser::EdgeRelation relation = parser::EdgeRelation::Calls) {
  parser::CodeEdge edge;
  edge.source = std::move(source);
  edge.target = std::move(target);
  edge.relation = relation;
  return edge;
}

// The constructor fills a real store from the given nodes and edges, so a handler can be tested
// without parsing any source.
class AnalysisGraph {
 public:
  AnalysisGraph(const std::vector<parser::CodeNode>& nodes, const std::vector<parser::CodeEdge>& edges) {
    auto store = datalog_store::DatalogStore::open_in_memory();
    EXPECT_TRUE(store);
    state_ = std::make_shared<mcp::McpServerState>();
    state_->backend =
        std::make_shared<backend::Backend>(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
    // Edges go with the file of their source node.
    std::map<std::string, graph::FileGraph> files;
    // Filled from all the nodes before the first edge is placed, so the order of the nodes does
    // not matter to the edges.
    std::map<std::string, std::string> file_of_id;
    for (const parser::CodeNode& n : nodes) {
      files[n.file_path].file_path = n.file_path;
      files[n.file_path].nodes.push_back(n);
      file_of_id[n.id] = n.file_path;
    }
    // An edge whose source is not among the nodes makes at() throw std::out_of_range; a target is
    // not checked here. With `load` in src/io.py, edge("load", "run") goes into src/io.py's graph,
    // wherever `run` is defined.
    for (const parser::CodeEdge& e : edges) files[file_of_id.at(e.source)].edges.push_back(e);
    // Files are written in path order, since the map is sorted, while the nodes of one file keep
    // the order they were given in.
    for (const auto& [path, file] : files) EXPECT_TRUE(state_->backend->replace_file_graph(file)) << path;
  }

  mcp::McpServerState& state() { return *state_; }
  void set_root(const std::filesystem::path& root) { state_->root = root; }

  // Calls the handler directly with a new context each time; the state is the same one, so
  // whatever a handler changes in it is there for the next call.
  mcp::ToolResult call(const mcp::ToolHandler& handler, const nlohmann::json& arguments) {
    auto context = mcp::RequestContext::unlimited();
    return handler(*state_, arguments, context);
  }

 private:
  std::shared_ptr<mcp::McpServerState> state_;
};

}  // namespace analysis_testing
