// Cross-file call resolution on the graph-service road, against a store
// that poses as the service: the stop list and the (caller, name) filter,
// the statements sent, and that calls whose statements failed stay pending.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backend/cross_file_calls.h"
#include "backend/embedded_graph_store.h"
#include "backend/graph_generation.h"
#include "index/forwarding_graph_store.h"
#include "store/datalog_store.h"

namespace {

using backend::PendingCall;

class FakeServiceStore : public testing_support::ForwardingGraphStore, public backend::PendingCallLinks {
 public:
  using ForwardingGraphStore::ForwardingGraphStore;

  base::Result<std::vector<PendingCall>> take_pending_calls() override { return std::exchange(pending, {}); }
  void restore_pending_calls(std::vector<PendingCall> calls) override {
    calls.insert(calls.end(), pending.begin(), pending.end());
    pending = std::move(calls);
  }
  base::Status execute_statement(std::string_view statement) override {
    sent.emplace_back(statement);
    if (fail_containing && statement.find(*fail_containing) != std::string_view::npos) return base::fail("timed out");
    return {};
  }

  std::vector<PendingCall> pending;
  std::vector<std::string> sent;
  std::optional<std::string> fail_containing;
};

TEST(UniquePendingCalls, DropsCommonNamesAndRepeatedPairs) {
  const std::vector<PendingCall> calls = {
      {"a", "render", 10}, {"a", "render", 12}, {"a", "get", 3}, {"b", "render", 7}, {"b", "partial_cmp", 1},
      {"b", "New", 2}, {"b", "render", 8, "Base"}};
  // A super call of a name is another call than the plain one.
  EXPECT_EQ(backend::unique_pending_calls(calls),
            (std::vector<PendingCall>{{"a", "render", 10}, {"b", "render", 7}, {"b", "New", 2}, {"b", "render", 8, "Base"}}));
}

TEST(CallLinkStatements, QualifiedNamesTryTheMethodFirst) {
  // Names match exactly, but in PHP; only functions, methods and classes
  // are targets; of several matches the nearest by folders gets the edge.
  const std::string nearest =
      "WITH a, b, split(a.file_path, '/') AS pa, split(b.file_path, '/') AS pb WITH a, b, size([i IN range(0, "
      "size(pa) - 2) WHERE i < size(pb) - 1 AND all(j IN range(0, i) WHERE pa[j] = pb[j])]) AS shared ORDER BY "
      "shared DESC, b.id LIMIT 1 MERGE (a)-[r:CALLS]->(b) ON CREATE SET r.call_line = 4";
  auto qualified = backend::call_link_statements({"id'1", "Config::Load", 4});
  ASSERT_EQ(qualified.size(), 2u);
  EXPECT_EQ(qualified[0],
            "MATCH (a {id: 'id\\'1'}) MATCH (parent)-[:HAS_METHOD]->(b) WHERE (parent.name = 'Config' OR "
            "(a.file_path ENDS WITH '.php' AND toLower(parent.name) = 'config')) AND (b.name = 'Load' OR "
            "(a.file_path ENDS WITH '.php' AND toLower(b.name) = 'load')) AND a <> b " + nearest);
  EXPECT_EQ(qualified[1],
            "MATCH (a {id: 'id\\'1'}) MATCH (b) WHERE labels(b)[0] IN ['FUNCTION', 'METHOD', 'CLASS', 'STRUCT', "
            "'CONTROLLER', 'SERVICE', 'REPOSITORY'] AND (b.name = 'Config::Load' OR (a.file_path ENDS WITH '.php' "
            "AND toLower(b.name) = 'config::load')) AND a <> b AND a.file_path <> b.file_path " + nearest);
  // A super call: its base class's method or nothing, never a bare name.
  auto super_call = backend::call_link_statements({"id'1", "Load", 4, "Config"});
  ASSERT_EQ(super_call.size(), 1u);
  EXPECT_EQ(super_call[0], qualified[0]);
  EXPECT_EQ(backend::call_link_statements({"x", "a::b::c", 1}).size(), 1u);
  EXPECT_EQ(backend::call_link_statements({"x", "draw", 1}).size(), 1u);
}

TEST(ResolveCrossFileCalls, GraphServiceKeepsCallsWhoseStatementsFailed) {
  auto memory = datalog_store::DatalogStore::open_in_memory();
  ASSERT_TRUE(memory.has_value());
  backend::Backend inner(std::make_unique<backend::EmbeddedGraphStore>(std::move(*memory)));
  auto owned = std::make_unique<FakeServiceStore>(inner.store());
  FakeServiceStore& service = *owned;
  service.pose_as_graph_service = true;
  backend::Backend graph(std::move(owned));

  service.pending = {{"a", "render", 10}, {"a", "render", 12}, {"a", "get", 3}, {"b", "paint", 7}};
  service.fail_containing = "'paint'";
  const std::uint64_t before = backend::graph_generation();
  auto resolved = backend::resolve_cross_file_calls(graph);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(*resolved, 1u);
  // Calls were linked: kept call graphs must be rebuilt.
  EXPECT_GT(backend::graph_generation(), before);
  EXPECT_EQ(service.sent.size(), 2u);
  EXPECT_THAT(service.sent[0], ::testing::HasSubstr("r.call_line = 10"));
  EXPECT_EQ(service.pending, (std::vector<PendingCall>{{"b", "paint", 7}}));

  // Nothing pending: nothing sent, and the graph has not moved.
  service.pending.clear();
  service.sent.clear();
  const std::uint64_t linked = backend::graph_generation();
  resolved = backend::resolve_cross_file_calls(graph);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(*resolved, 0u);
  EXPECT_TRUE(service.sent.empty());
  EXPECT_EQ(backend::graph_generation(), linked);
}

}  // namespace
