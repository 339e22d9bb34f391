// The impact walk: scores, risks and confidences by level, role and edge
// kind; namesakes and inheritance placeholders; order of the answer.
#include <gtest/gtest.h>

#include "graph_fixture.h"
#include "store/datalog_store.h"

namespace datalog_store {
namespace {

using parser::EdgeRelation;
using store_testing::edge;
using store_testing::node;

// Takes the node by value and hands it back, so a role can be set inline within a braced node
// list.
parser::CodeNode with_role(parser::CodeNode n, std::string role) {
  n.framework_role = std::move(role);
  return n;
}

// Rows are filled by position, and distance and score share a type, so swapping those two would
// still compile and silently exchange their values in every table below.
struct Expected {
  std::string name;
  std::uint32_t distance, score;
  std::string risk;
  float confidence;
  std::optional<std::string> relation;
};

// Compares row by row, so the order of the answer is checked as well as its content. A size
// mismatch leaves this helper before the loop can index past the shorter list, but the calling
// test carries on.
void expect_entries(const ImpactAnalysis& analysis, const std::vector<Expected>& expected) {
  ASSERT_EQ(analysis.entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ImpactEntry& e = analysis.entries[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(e.name, expected[i].name);
    EXPECT_EQ(e.distance, expected[i].distance);
    EXPECT_EQ(e.score, expected[i].score);
    EXPECT_EQ(e.risk, expected[i].risk);
    // The expected value may be a product such as 0.7f * 0.9f, so the comparison allows for
    // rounding.
    EXPECT_FLOAT_EQ(e.confidence, expected[i].confidence);
    EXPECT_EQ(e.relation, expected[i].relation);
  }
}

TEST(Impact, CallersByLevelRoleAndNamesake) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->put_nodes({
      node("s_save", "save", "FUNCTION", "./s.py", 4, 9), node("s_save2", "save", "FUNCTION", "./t.py"),
      with_role(node("c1", "ctrl", "FUNCTION", "./c.py"), "Controller"), node("c2", "plain", "FUNCTION", "./c.py"),
      node("c3", "lvl2", "FUNCTION", "./c.py"), node("c4", "other", "FUNCTION", "./t.py"),
      with_role(node("r1", "route", "FUNCTION", "./r.py"), "Route { method: Get, path: \"/x\" }"),
  }));
  // The node plain calls both save and ctrl, so it can be reached at distance 1 and at distance 2.
  // It must be listed once, at the shorter distance.
  ASSERT_TRUE(store->put_edges({
      edge("c1", "s_save", EdgeRelation::Calls, 1), edge("c2", "s_save", EdgeRelation::Calls, 2),
      edge("r1", "s_save", EdgeRelation::Calls, 3), edge("c4", "s_save2", EdgeRelation::Calls, 4),
      edge("c2", "c1", EdgeRelation::Calls, 5), edge("c3", "c2", EdgeRelation::Calls, 6),
  }));

  auto analysis = store->impact("save", 3);
  ASSERT_TRUE(analysis) << analysis.error().message();
  EXPECT_EQ(analysis->file_path, "./s.py");
  EXPECT_EQ(analysis->node_type, "FUNCTION");
  EXPECT_EQ(analysis->start_line, 4);
  // A direct caller scores 50, and the Controller role lifts ctrl to 70 and to HIGH, while the
  // Route role adds nothing. The three entries tied at 50 follow neither name nor id order. The
  // caller of the second save is listed too, because a walk by name starts from both namesakes.
  expect_entries(*analysis, {{"ctrl", 1, 70, "HIGH", 1.0f, "CALLS"},
                             {"plain", 1, 50, "MEDIUM", 1.0f, "CALLS"},
                             {"route", 1, 50, "MEDIUM", 1.0f, "CALLS"},
                             {"other", 1, 50, "MEDIUM", 1.0f, "CALLS"},
                             {"lvl2", 2, 35, "LOW", 0.7f, "CALLS"}});
  EXPECT_EQ(analysis->entries[0].framework_role, "Controller");
  EXPECT_EQ(analysis->entries[1].framework_role, std::nullopt);
  // The total is the sum over the entries: 70 + 50 + 50 + 50 + 35 = 255.
  EXPECT_EQ(analysis->total_score, 255u);

  // Depth 0 still finds the target and fills in its file, but takes no step to its callers.
  auto shallow = store->impact("save", 0);
  ASSERT_TRUE(shallow);
  EXPECT_EQ(shallow->file_path, "./s.py");
  EXPECT_TRUE(shallow->entries.empty());
  EXPECT_EQ(shallow->total_score, 0u);

  // A name that matches nothing is a successful, empty answer and not an error. The quote in it
  // must be taken as part of the name.
  auto unknown = store->impact("nothing\"here", 3);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->file_path, "");
  EXPECT_TRUE(unknown->entries.empty());

  // From one of the namesakes only: the other's caller is not reached.
  auto of_node = store->impact_of_node("s_save2", 3);
  ASSERT_TRUE(of_node) << of_node.error().message();
  EXPECT_EQ(of_node->name, "save");
  EXPECT_EQ(of_node->file_path, "./t.py");
  expect_entries(*of_node, {{"other", 1, 50, "MEDIUM", 1.0f, "CALLS"}});
  auto no_node = store->impact_of_node("absent\"id", 3);
  ASSERT_TRUE(no_node);
  EXPECT_TRUE(no_node->entries.empty());
}

// A function calling a same-named method of another object (flask's
// helpers `make_response` calling `Flask.make_response`) is a caller of the
// target the answer names, though the walk also starts from it as a namesake.
TEST(Impact, ANamesakeCallingTheTargetIsItsCaller) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->put_nodes({
      node("app_make", "make_response", "METHOD", "./app.py", 10, 20),
      node("helpers_make", "make_response", "FUNCTION", "./helpers.py", 3, 5),
      node("view", "index", "FUNCTION", "./views.py"),
  }));
  // Both make_response nodes are starting points, so index, which calls the helper, is at distance
  // 1 and not 2.
  ASSERT_TRUE(store->put_edges({
      edge("helpers_make", "app_make", EdgeRelation::Calls, 4), edge("view", "helpers_make", EdgeRelation::Calls, 7),
      edge("app_make", "app_make", EdgeRelation::Calls, 15),
  }));
  auto analysis = store->impact("make_response", 3);
  ASSERT_TRUE(analysis) << analysis.error().message();
  EXPECT_EQ(analysis->file_path, "./app.py");
  // Its own recursive call does not make the target its own caller.
  expect_entries(*analysis, {{"make_response", 1, 50, "MEDIUM", 1.0f, "CALLS"}, {"index", 1, 50, "MEDIUM", 1.0f, "CALLS"}});
  // Both nodes bear the same name, so only the file shows that the entry is the helper and not the
  // target.
  EXPECT_EQ(analysis->entries[0].file_path, "./helpers.py");
}

TEST(Impact, InheritanceThroughPlaceholderIds) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->put_nodes({
      node("b_base", "Base", "CLASS", "./b.py"), node("k1", "Child", "CLASS", "./k.py"),
      node("k2", "Grand", "CLASS", "./k.py"), node("k3", "Great", "INTERFACE", "./k.py"),
      node("k4", "Last", "CLASS", "./k.py"), node("k5", "Beyond", "CLASS", "./k.py"),
  }));
  // The links point at placeholder ids made of a kind and the lowercased name, and no resolution
  // runs here, so the walk itself has to get from Base to class_base and on. Great is an
  // interface, hence interface_great.
  ASSERT_TRUE(store->put_edges({
      edge("k1", "class_base", EdgeRelation::Extends, 0, "Base"),
      edge("k2", "class_child", EdgeRelation::Extends, 0, "Child"),
      edge("k3", "class_grand", EdgeRelation::Extends, 0, "Grand"),
      edge("k4", "interface_great", EdgeRelation::Implements, 0, "Great"),
      edge("k5", "class_last", EdgeRelation::Extends, 0, "Last"),
  }));
  auto analysis = store->impact("Base", 4);
  ASSERT_TRUE(analysis) << analysis.error().message();
  // Confidence is the level's factor (1.0, 0.7, 0.45, 0.3) times 0.9 for an inheritance link, so
  // Grand gets 0.63. The score stays at 25 from level 3 on. Beyond is five steps away and falls
  // outside the depth of 4.
  expect_entries(*analysis, {{"Child", 1, 50, "MEDIUM", 0.9f, "EXTENDS"},
                             {"Grand", 2, 35, "LOW", 0.7f * 0.9f, "EXTENDS"},
                             {"Great", 3, 25, "LOW", 0.45f * 0.9f, "EXTENDS"},
                             {"Last", 4, 25, "LOW", 0.3f * 0.9f, "IMPLEMENTS"}});
}

}  // namespace
}  // namespace datalog_store
