// Inheritance resolution over small real graphs, each case a table of the
// edges written to real type nodes; then the pending list when a run fails.
#include <gtest/gtest.h>

#include <algorithm>

#include "failing_engine.h"
#include "graph_fixture.h"
#include "store/datalog_store.h"

namespace datalog_store {
namespace {

using parser::EdgeRelation;
using store_testing::edge;
using store_testing::node;

struct Case {
  const char* what;
  std::vector<parser::CodeNode> nodes;
  std::vector<parser::CodeEdge> links;
  std::vector<EdgeEntry> expected;  // resolved edges only, sorted
};

std::vector<EdgeEntry> resolved_edges(DatalogStore& store) {
  std::vector<EdgeEntry> out;
  auto edges = store.all_edges();
  EXPECT_TRUE(edges);
  if (!edges) return out;
  for (const EdgeEntry& e : *edges)
    if (!e.target.starts_with("class_") && !e.target.starts_with("interface_") && !e.target.starts_with("trait_"))
      out.push_back(e);
  std::sort(out.begin(), out.end(), [](const EdgeEntry& a, const EdgeEntry& b) {
    return std::tie(a.source, a.target, a.relation) < std::tie(b.source, b.target, b.relation);
  });
  return out;
}

TEST(InheritanceResolution, TiesLinksToTypeNodesByName) {
  const Case cases[] = {
      {"the first type node of the name is taken, whatever its case",
       {node("k", "Kid", "CLASS", "./a.py"), node("b1", "base", "STRUCT", "./b.rs"), node("b2", "Base", "CLASS", "./c.py")},
       {edge("k", "class_base", EdgeRelation::Extends, 0, "Base")},
       {{"k", "b1", "EXTENDS", 0}}},
      {"a type never resolves to itself",
       {node("n1", "Node", "CLASS", "./a.py"), node("n2", "Node", "CLASS", "./b.py")},
       {edge("n1", "class_node", EdgeRelation::Extends, 0, "Node")},
       {{"n1", "n2", "EXTENDS", 0}}},
      {"an IMPLEMENTS link may name a class",
       {node("k", "Kid", "CLASS", "./a.ts"), node("c", "Shape", "CLASS", "./b.ts")},
       {edge("k", "interface_shape", EdgeRelation::Implements, 0, "Shape")},
       {{"k", "c", "IMPLEMENTS", 0}}},
      {"the same link recorded twice gives one edge",
       {node("k", "Kid", "CLASS", "./a.ts"), node("t", "Show", "TRAIT", "./b.rs")},
       {edge("k", "trait_show", EdgeRelation::Implements, 0, "Show"),
        edge("k", "trait_show", EdgeRelation::Implements, 0, "Show")},
       {{"k", "t", "IMPLEMENTS", 0}}},
      {"a base no type node bears gives nothing; functions are not types",
       {node("k", "Kid", "CLASS", "./a.py"), node("f", "Missing", "FUNCTION", "./b.py")},
       {edge("k", "class_missing", EdgeRelation::Extends, 0, "Missing")},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = DatalogStore::open_in_memory();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->put_nodes(c.nodes));
    ASSERT_TRUE(store->put_edges(c.links));
    auto resolved = store->resolve_inheritance();
    ASSERT_TRUE(resolved) << resolved.error().message();
    EXPECT_EQ(*resolved, c.expected.size());
    EXPECT_EQ(resolved_edges(*store), c.expected);
    EXPECT_TRUE(store->pending_inheritance().empty());
  }
}

TEST(InheritanceResolution, AFailedReadOrWriteKeepsThePendingLinks) {
  for (bool fail_the_write : {false, true}) {
    SCOPED_TRACE(fail_the_write ? "write fails" : "type read fails");
    auto engine = std::make_shared<store_testing::FailingEngine>();
    auto store = store_testing::store_over(engine);
    ASSERT_TRUE(store.put_nodes({node("k", "Kid", "CLASS", "./a.py"), node("b", "Base", "CLASS", "./b.py")}));
    ASSERT_TRUE(store.put_edges({edge("k", "class_base", EdgeRelation::Extends, 0, "Base")}));
    std::vector<PendingInheritance> recorded = store.pending_inheritance();
    ASSERT_EQ(recorded.size(), 1u);

    if (fail_the_write) engine->fail_import = [](std::string_view relation) { return relation == "code_edge"; };
    else engine->fail_scan = [](std::string_view relation) { return relation == "code_node"; };
    ASSERT_FALSE(store.resolve_inheritance());
    EXPECT_EQ(store.pending_inheritance(), recorded);

    engine->fail_import = nullptr;
    engine->fail_scan = nullptr;
    EXPECT_EQ(*store.resolve_inheritance(), 1u);
    EXPECT_EQ(resolved_edges(store), (std::vector<EdgeEntry>{{"k", "b", "EXTENDS", 0}}));
  }
}

}  // namespace
}  // namespace datalog_store
