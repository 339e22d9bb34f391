// A server state over an embedded store (in memory, or in a file), for
// the tests of the tools' copies of the graph. `write` stores a file graph of two functions
// and a call between them as the index run does: the graph generation does
// not move.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "backend/embedded_graph_store.h"
#include "mcp/server_state.h"
#include "store/datalog_store.h"

namespace mcp_testing {

// Stores a file graph of two functions, `caller` calling `callee`, as the
// index run does (the graph generation does not move). The nodes' ids
// start with `id_stem` (the file unless given).
inline void write_caller_and_callee(backend::Backend& backend, const std::string& file, const std::string& caller,
                                    const std::string& callee, const std::string& id_stem = "") {
  const std::string stem = id_stem.empty() ? file : id_stem;
  graph::FileGraph graph{file, {}, {}};
  for (const std::string& name : {caller, callee}) {
    parser::CodeNode n;
    n.id = stem + "_" + name;
    n.name = name;
    n.node_type = "FUNCTION";
    n.file_path = file;
    graph.nodes.push_back(n);
  }
  graph.edges.push_back({stem + "_" + caller, stem + "_" + callee, callee, 3, parser::EdgeRelation::Calls});
  ASSERT_TRUE(backend.replace_file_graph(graph).has_value());
}

struct StateWithStore {
  std::shared_ptr<mcp::McpServerState> state = std::make_shared<mcp::McpServerState>();
  // The store lives in memory unless given a file (`store_file`).
  explicit StateWithStore(const std::optional<std::filesystem::path>& store_file = std::nullopt) {
    auto store = store_file ? datalog_store::DatalogStore::open(*store_file)
                            : datalog_store::DatalogStore::open_in_memory();
    EXPECT_TRUE(store.has_value());
    state->backend =
        std::make_shared<backend::Backend>(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
  }
  void write(const std::string& file, const std::string& caller, const std::string& callee,
             const std::string& id_stem = "") {
    write_caller_and_callee(*state->backend, file, caller, callee, id_stem);
  }
};

}  // namespace mcp_testing
