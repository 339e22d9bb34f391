// The graph's stamp through the Backend: an index run that writes the graph
// moves it, reading does not, and another handle on the same store (as
// another process would open it) reads the same text. The graph service and
// a store in memory keep no graph file; the service, and an engine without
// a database, keep no stamp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "backend/embedded_graph_store.h"
#include "index/index_project_fixture.h"
#include "store/datalog_store.h"
#include "support/graph_service_backend.h"
#include "support/graph_service_fake.h"

namespace {

using testing_support::IndexProjectTest;

std::string stamp_of(const backend::Backend& graph) {
  auto stamp = graph.graph_stamp();
  EXPECT_TRUE(stamp) << (stamp ? "" : stamp.error().message());
  EXPECT_TRUE(stamp && stamp->has_value());
  return stamp && *stamp ? **stamp : std::string();
}

class GraphStamp : public IndexProjectTest {};

TEST_F(GraphStamp, MovesWithIndexRunsThatWriteAndStaysWhileReading) {
  write_fixture();
  auto graph = open();
  ASSERT_EQ(graph.graph_file(), std::optional(backend::graph_db_path(root())));
  const std::string empty = stamp_of(graph);

  ASSERT_TRUE(index(graph).written);
  const std::string indexed = stamp_of(graph);
  EXPECT_NE(indexed, empty);
  ASSERT_TRUE(graph.all_nodes());
  ASSERT_TRUE(graph.callers_of("helper"));
  EXPECT_EQ(stamp_of(graph), indexed);
  EXPECT_EQ(stamp_of(open()), indexed);
  ASSERT_TRUE(index().written);
  EXPECT_EQ(stamp_of(graph), indexed) << "no-change run";

  write("src/util.py", "def helper(x):\n    return x + 2\n\n\ndef other():\n    return helper(1)\n");
  ASSERT_TRUE(index().written);
  const std::string changed = stamp_of(graph);
  EXPECT_NE(changed, indexed);
  EXPECT_EQ(stamp_of(open()), changed);
}

// An engine with no database behind it, as tests put in the real one's place.
class RowlessEngine final : public datalog_store::ScriptEngine {
 public:
  base::Result<datalog::QueryResult> run_script(std::string_view, const datalog::Params&, datalog::Mode) override {
    return datalog::QueryResult{};
  }
  base::Status import_rows(const std::string&, const std::vector<std::string>&,
                           const std::vector<datalog::Row>&) override {
    return {};
  }
  base::Status backup(const std::string&) override { return {}; }
};

TEST(GraphStampElsewhere, InMemoryStoreHasAStampButNoFileAndTheServiceNeither) {
  auto memory = datalog_store::DatalogStore::open_in_memory();
  ASSERT_TRUE(memory);
  backend::Backend embedded(std::make_unique<backend::EmbeddedGraphStore>(std::move(*memory)));
  EXPECT_EQ(embedded.graph_file(), std::nullopt);
  const std::string before = stamp_of(embedded);
  graph::FileGraph file;
  file.file_path = "./a.py";
  file.nodes.push_back(parser::CodeNode{.id = "a_function_f", .name = "f", .node_type = "FUNCTION",
                                        .file_path = "./a.py", .start_line = 1, .end_line = 2});
  ASSERT_TRUE(embedded.replace_file_graph(file));
  EXPECT_NE(stamp_of(embedded), before);

  graph_service_testing::FakeGraphService service;
  auto remote = graph_service_testing::service_backend(service.port());
  auto stamp = remote.graph_stamp();
  ASSERT_TRUE(stamp);
  EXPECT_EQ(*stamp, std::nullopt);
  EXPECT_EQ(remote.graph_file(), std::nullopt);

  // An engine that keeps no stamps: none through the backend, the engine's
  // own refusal below it.
  auto rowless = datalog_store::DatalogStore::with_engine(std::make_shared<RowlessEngine>());
  auto refused = rowless.code_graph_stamp();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("write stamps are not kept by this engine"), std::string::npos);
  backend::Backend faked(std::make_unique<backend::EmbeddedGraphStore>(std::move(rowless)));
  auto none = faked.graph_stamp();
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::nullopt);
  EXPECT_EQ(faked.graph_file(), std::nullopt);
}

}  // namespace
