// A server state over an in-memory embedded store holding hand-made nodes
// and edges, rooted in a temporary project folder, for the quality tools'
// handler tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend.h"
#include "backend/embedded_graph_store.h"
#include "mcp/server_state.h"
#include "store/datalog_store.h"
#include "support/temp_dir.h"
#include "tools/navigation/hand_made_graph.h"

namespace quality_testing {

using nav_testing::calls;
using nav_testing::node;

class QualityGraph {
 public:
  QualityGraph(const std::vector<parser::CodeNode>& nodes = {}, const std::vector<parser::CodeEdge>& edges = {}) {
    auto store = datalog_store::DatalogStore::open_in_memory();
    EXPECT_TRUE(store);
    state_ = std::make_shared<mcp::McpServerState>();
    state_->root = dir_.path();
    state_->backend =
        std::make_shared<backend::Backend>(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
    if (!nodes.empty()) nav_testing::store_graph(*state_->backend, nodes, edges);
  }

  mcp::McpServerState& state() { return *state_; }
  datalog_store::DatalogStore& store() { return *state_->backend->embedded_store(); }
  const std::filesystem::path& root() const { return dir_.path(); }
  void write(std::string_view relative, std::string_view content) const { dir_.write(relative, content); }

 private:
  testing_support::TempDir dir_;
  std::shared_ptr<mcp::McpServerState> state_;
};

}  // namespace quality_testing
