// Cross-file call resolution on the graph-service road, against a store
// that poses as the service: the stop list and the repeat filter, the
// resolver's choice read through the service, the links sent, and that
// calls whose links or reads failed stay pending.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backend/cross_file_calls.h"
#include "base/unicode_lower.h"
#include "backend/embedded_graph_store.h"
#include "backend/graph_generation.h"
#include "index/forwarding_graph_store.h"
#include "parse/call_evidence.h"
#include "store/datalog_store.h"

namespace {

using backend::PendingCall;

// A node of the fake service's graph.
struct FakeNode {
  std::string id, name, file, label;
};

// The quoted texts of the first Cypher list after `marker` in a statement.
std::vector<std::string> list_after(std::string_view statement, std::string_view marker) {
  std::vector<std::string> values;
  std::size_t at = statement.find(marker);
  if (at == std::string_view::npos) return values;
  std::size_t end = statement.find(']', at);
  std::string_view list = statement.substr(at + marker.size(), end - at - marker.size());
  for (std::size_t open = list.find('\''); open != std::string_view::npos; open = list.find('\'', open + 1)) {
    std::size_t close = list.find('\'', open + 1);
    values.emplace_back(list.substr(open + 1, close - open - 1));
    open = close;
  }
  return values;
}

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
  // Answers the resolver's node reads from `nodes`; every other read finds
  // nothing.
  base::Result<std::vector<std::vector<std::string>>> query_rows(std::string_view statement) override {
    reads.emplace_back(statement);
    if (fail_reads) return base::fail("connection reset");
    std::vector<std::vector<std::string>> rows;
    auto names = list_after(statement, "toLower(n.name) IN [");
    auto ids = list_after(statement, "n.id IN [");
    for (const FakeNode& node : nodes) {
      std::string lower = base::to_lower_unicode(node.name);
      bool wanted = std::find(names.begin(), names.end(), lower) != names.end() ||
                    std::find(ids.begin(), ids.end(), node.id) != ids.end();
      if (wanted) rows.push_back({node.id, node.name, node.file, node.label, ""});
    }
    return rows;
  }

  std::vector<PendingCall> pending;
  std::vector<FakeNode> nodes;
  std::vector<std::string> sent, reads;
  std::optional<std::string> fail_containing;
  bool fail_reads = false;
};

TEST(UniquePendingCalls, DropsCommonNamesAndRepeatedPairs) {
  const std::vector<PendingCall> calls = {
      {"a", "render", 10}, {"a", "render", 12}, {"a", "get", 3}, {"b", "render", 7}, {"b", "partial_cmp", 1},
      {"b", "New", 2}, {"b", "render", 8, "Base"}, {"c", "read", 4, {}, "e1\x1fd\x1f\x1f\x1f../read\x1d\x1dread"}};
  // A super call of a name is another call than the plain one; a call whose
  // file imports the name is no guess, whatever its name.
  EXPECT_EQ(backend::unique_pending_calls(calls),
            (std::vector<PendingCall>{{"a", "render", 10}, {"b", "render", 7}, {"b", "New", 2}, {"b", "render", 8, "Base"},
                                      {"c", "read", 4, {}, "e1\x1fd\x1f\x1f\x1f../read\x1d\x1dread"}}));
}

TEST(CallLinkStatement, QuotesBothEnds) {
  EXPECT_EQ(backend::call_link_statement({"id'1", "render", 4}, "b\\x"),
            "MATCH (a {id: 'id\\'1'}) MATCH (b {id: 'b\\\\x'}) MERGE (a)-[r:CALLS]->(b) ON CREATE SET r.call_line = 4");
  // A type a declaration names waits with the calls and is linked as a use.
  parser::CallEvidence use;
  use.type_named = use.type_use = true;
  EXPECT_EQ(backend::call_link_statement({"f", "Widget", 0, {}, parser::encode_call_evidence(use)}, "w"),
            "MATCH (a {id: 'f'}) MATCH (b {id: 'w'}) MERGE (a)-[r:USES_TYPE]->(b) ON CREATE SET r.call_line = 0");
}

TEST(ResolveCrossFileCalls, GraphServiceKeepsCallsWhoseStatementsFailed) {
  auto memory = datalog_store::DatalogStore::open_in_memory();
  ASSERT_TRUE(memory.has_value());
  backend::Backend inner(std::make_unique<backend::EmbeddedGraphStore>(std::move(*memory)));
  auto owned = std::make_unique<FakeServiceStore>(inner.store());
  FakeServiceStore& service = *owned;
  service.pose_as_graph_service = true;
  backend::Backend graph(std::move(owned));

  // The one resolver chooses on the service too: the nearest render, the
  // caller's own file never.
  service.nodes = {{"a", "main", "./app/a.py", "FUNCTION"},       {"b", "draw", "./app/b.py", "FUNCTION"},
                   {"r_far", "render", "./lib/x/r.py", "FUNCTION"}, {"r_near", "render", "./app/r.py", "FUNCTION"},
                   {"r_own", "render", "./app/a.py", "FUNCTION"},   {"p", "paint", "./app/p.py", "FUNCTION"}};
  service.pending = {{"a", "render", 10}, {"a", "render", 12}, {"a", "get", 3}, {"b", "paint", 7}};
  service.fail_containing = "'p'";
  const std::uint64_t before = backend::graph_generation();
  auto resolved = backend::resolve_cross_file_calls(graph);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(*resolved, 1u);
  // Calls were linked: kept call graphs must be rebuilt.
  EXPECT_GT(backend::graph_generation(), before);
  ASSERT_EQ(service.sent.size(), 2u);
  EXPECT_EQ(service.sent[0], backend::call_link_statement({"a", "render", 10}, "r_near"));
  EXPECT_EQ(service.pending, (std::vector<PendingCall>{{"b", "paint", 7}}));
  for (const std::string& read : service.reads) EXPECT_THAT(read, ::testing::Not(::testing::HasSubstr("'get'")));

  // A failed read puts every call back.
  service.pending = {{"a", "render", 10}};
  service.sent.clear();
  service.fail_reads = true;
  EXPECT_FALSE(backend::resolve_cross_file_calls(graph).has_value());
  EXPECT_TRUE(service.sent.empty());
  EXPECT_EQ(service.pending, (std::vector<PendingCall>{{"a", "render", 10}}));
  service.fail_reads = false;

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
