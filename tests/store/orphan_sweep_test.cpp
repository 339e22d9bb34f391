// The orphan sweep with its search on a reader: it removes exactly the
// edges whose source node is missing, on a file (a real reader beside the
// writer) and in memory; a failed search removes nothing and says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "failing_engine.h"
#include "graph_fixture.h"
#include "store/datalog_store.h"
#include "support/temp_dir.h"

namespace datalog_store {
namespace {

using parser::EdgeRelation;
using store_testing::edge;
using store_testing::node;

using Key = std::tuple<std::string, std::string, std::string>;

// Sorting makes the comparison independent of the order in which the store returns its edges. A
// failed read is recorded as a test failure and yields an empty list, so the caller carries on
// without dereferencing a missing result.
std::vector<Key> edge_keys(DatalogStore& store) {
  std::vector<Key> keys;
  auto edges = store.all_edges();
  EXPECT_TRUE(edges);
  if (edges)
    for (const EdgeEntry& e : *edges) keys.emplace_back(e.source, e.target, e.relation);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// ASSERT_TRUE needs a void function and returns from this helper only, so a failed write doesn't
// stop the calling test by itself.
void write_graph_with_orphans(DatalogStore& store) {
  ASSERT_TRUE(store.put_nodes({node("a", "main", "FUNCTION", "./a.py"), node("b", "Shape", "CLASS", "./b.py")}));
  ASSERT_TRUE(store.put_edges({edge("a", "b", EdgeRelation::Calls, 3),
                               // A missing target is no orphan: only a missing source is.
                               edge("b", "gone_method", EdgeRelation::HasMethod),
                               edge("ghost", "a", EdgeRelation::Calls, 5), edge("ghost", "b", EdgeRelation::HasMethod),
                               edge("phantom", "b", EdgeRelation::HasMethod)}));
}

// Keep these in sorted order, because they are compared directly with the sorted result of
// edge_keys.
const std::vector<Key> kKept = {{"a", "b", "CALLS"}, {"b", "gone_method", "HAS_METHOD"}};

TEST(OrphanSweep, RemovesTheEdgesWithoutASourceNode) {
  for (bool on_file : {true, false}) {
    SCOPED_TRACE(on_file ? "on a file" : "in memory");
    testing_support::TempDir dir;
    auto store = on_file ? DatalogStore::open(dir.path() / "graph.datalog") : DatalogStore::open_in_memory();
    ASSERT_TRUE(store) << store.error().message();
    write_graph_with_orphans(*store);
    // Two edges have a source node; two from "ghost" and one from "phantom" do not, so the sweep
    // must take five down to two.
    ASSERT_EQ(edge_keys(*store).size(), 5u);
    ASSERT_TRUE(store->sweep_orphan_edges_by_reader());
    EXPECT_EQ(edge_keys(*store), kKept);
    EXPECT_TRUE(store->sweep_orphan_edges_by_reader()) << "nothing left to remove is no error";
    EXPECT_EQ(edge_keys(*store), kKept);
  }
}

TEST(OrphanSweep, AFailedSearchOrRemovalRemovesNothing) {
  for (bool fail_the_removal : {false, true}) {
    SCOPED_TRACE(fail_the_removal ? "removal fails" : "search fails");
    auto engine = std::make_shared<store_testing::FailingEngine>();
    auto store = store_testing::store_over(engine);
    write_graph_with_orphans(store);
    // The failure is armed only after the graph is written, so the setup can't trip it. Matching
    // the one relation "-code_edge" lets the search succeed first and fails just the removal.
    if (fail_the_removal) engine->fail_import = [](std::string_view relation) { return relation == "-code_edge"; };
    else engine->fail_script = [](std::string_view script) { return store_testing::contains(script, "not *code_node"); };
    EXPECT_FALSE(store.sweep_orphan_edges_by_reader());
    // Both hooks are cleared so that the second sweep runs on a working engine and shows that the
    // earlier failure left the store usable.
    engine->fail_import = nullptr;
    engine->fail_script = nullptr;
    EXPECT_EQ(edge_keys(store).size(), 5u);
    ASSERT_TRUE(store.sweep_orphan_edges_by_reader());
    EXPECT_EQ(edge_keys(store), kKept);
  }
}

}  // namespace
}  // namespace datalog_store
