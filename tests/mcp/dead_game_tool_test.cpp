// `code_deadgame` over a real embedded store: the scan's thresholds,
// dismissals that survive a scan and a restart, pages and reports, a failed
// save said in the answer, and the core's reminder once per server.
#include "mcp/dead_game_tool.h"

#include <set>

#include <gtest/gtest.h>

#include "backend/embedded_graph_store.h"
#include "mcp/server_state.h"
#include "store/datalog_store.h"
#include "support/temp_dir.h"
#include "tools/navigation/hand_made_graph.h"

namespace {

namespace fs = std::filesystem;
using mcp::handle_code_deadgame;
using nav_testing::calls;
using nav_testing::node;
using nlohmann::json;

// Each test starts from an empty in-memory graph and its own temporary directory. The directory is
// both the server root and the place where the review is kept, so a second SharedDeadGame opened
// on the same path stands for a restarted server.
class DeadGameTool : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = datalog_store::DatalogStore::open_in_memory();
    // A fatal failure here makes gtest skip the test body, so the store is not dereferenced below
    // unless it opened.
    ASSERT_TRUE(store);
    state_.root = dir_.path();
    state_.backend =
        std::make_shared<backend::Backend>(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
    state_.dead_code = std::make_shared<mcp::SharedDeadGame>(dir_.path());
  }
  // Folds answer and error into one string so that both can be compared directly. The "ERROR: "
  // prefix is added here and is not part of the tool's own error text.
  std::string call(const json& arguments) {
    auto answer = handle_code_deadgame(state_, arguments);
    return answer ? *answer : "ERROR: " + answer.error();
  }
  // Declared before state_ so that it is destroyed after it: the directory outlives the review
  // that saves into it.
  testing_support::TempDir dir_;
  mcp::McpServerState state_;
};

// Seven findings are expected: one dead function (lonely), three hotspots (10, 15 and 25 callers)
// and three large functions (101, 201 and 301 lines). hot9 and big100 sit just under their
// thresholds.
TEST_F(DeadGameTool, ScanThresholdsDismissalsAndRestart) {
  std::vector<parser::CodeNode> nodes;
  std::vector<parser::CodeEdge> edges;
  // Callers 9, 10, 15, 25; spans of 100, 101, 201, 301 lines.
  for (int callers : {9, 10, 15, 25}) {
    const std::string id = "hot" + std::to_string(callers);
    nodes.push_back(node(id, id, "FUNCTION", "src/hot.py", 0, 5));
    for (int i = 0; i < callers; ++i) {
      const std::string caller = id + "_c" + std::to_string(i);
      // These functions have no callers themselves. The Test prefix in the name keeps them out of
      // the dead code count, which must stay at 1.
      nodes.push_back(node(caller, "Test" + caller, "FUNCTION", "src/callers.py"));
      edges.push_back(calls(caller, id));
    }
  }
  for (int lines : {100, 101, 201, 301}) {
    const std::string id = "big" + std::to_string(lines);
    // Size is the end line minus the start line: big101 runs from 10 to 111 and is reported as 101
    // lines.
    nodes.push_back(node(id, id, "METHOD", "src/big.py", 10, 10 + lines));
    // One caller for each big function keeps it from counting as dead code as well.
    edges.push_back(calls("hot9", id));
  }
  nodes.push_back(node("lonely", "lonely", "FUNCTION", "src/dead.py", 0, 1));
  edges.push_back(calls("lonely", "big100"));
  // Same shape as lonely, with no caller and one callee, but the BENCH_ name exempts it.
  nodes.push_back(node("bench_x", "BENCH_x", "FUNCTION", "src/dead.py", 0, 1));
  edges.push_back(calls("bench_x", "big100"));
  nav_testing::store_graph(*state_.backend, nodes, edges);

  const std::string scanned = call(json{{"action", "scan"}});
  EXPECT_TRUE(scanned.starts_with("DeadGame scan complete.\n\n\U0001F534 Dead code: 1 new\n\U0001F7E0 Hotspots: 3 new\n"
                                  "\U0001F7E1 Large functions: 3 new\nTotal unreviewed: 7\n\n## DeadGame Findings\n\n"))
      << scanned;
  // The id in brackets is matched too, so another flagged node in this graph could shift it.
  EXPECT_NE(scanned.find("- [6] **hot25** (hotspot) \u2014 25 callers \u2014 changing this breaks many things `hot.py`"),
            std::string::npos)
      << scanned;
  EXPECT_EQ(scanned.find("hot9** (hotspot)"), std::string::npos);
  EXPECT_NE(scanned.find("**big101** (large function) \u2014 101 lines \u2014 consider splitting"), std::string::npos);
  EXPECT_EQ(scanned.find("big100**"), std::string::npos);
  EXPECT_NE(scanned.find("**lonely** (dead code) \u2014 0 callers, 1 callees \u2014 unreachable code"), std::string::npos);

  EXPECT_EQ(call(json{{"action", "dismiss"}, {"id", 1}}), "Finding [1] dismissed. 6 unreviewed remaining.");
  // Dismissing twice is harmless: the answer repeats and the count stays at 6 instead of dropping
  // to 5.
  EXPECT_EQ(call(json{{"action", "dismiss"}, {"id", 1}}), "Finding [1] dismissed. 6 unreviewed remaining.");
  EXPECT_EQ(call(json{{"action", "dismiss"}}), "ERROR: Provide id=N with action=dismiss");
  EXPECT_EQ(call(json{{"action", "dismiss"}, {"id", 99}}), "ERROR: No finding with id=99. Use action=show to list.");
  EXPECT_EQ(call(json{{"action", "SCAN"}}), "ERROR: Unknown action 'SCAN'. Use: scan, show, dismiss, clear");

  // A rescan keeps the dismissal (renumbered) and does not bring it back.
  const std::string again = call(json{{"action", "scan"}});
  // The rescan meets all seven again, yet only six await review because the dismissed one is
  // recognised.
  EXPECT_NE(again.find("Total unreviewed: 6\n"), std::string::npos) << again;
  EXPECT_NE(again.find("~~dismissed~~"), std::string::npos);

  // A new server state reads the same review.
  mcp::SharedDeadGame restarted(dir_.path());
  // The lambda returns the findings by value, so the checks below work on a copy after with_review
  // has ended.
  auto findings = restarted.with_review([](mcp::DeadGame& review) { return review.findings; });
  ASSERT_TRUE(findings);
  ASSERT_EQ(findings->size(), 7u);
  EXPECT_TRUE(findings->front().dismissed);
  EXPECT_EQ(findings->front().id, 1u);

  // Without an action the tool shows findings. Paging counts only the unreviewed ones, so a limit
  // of 2 leaves 4 of 6.
  const std::string page = call(json{{"limit", 2}});
  EXPECT_TRUE(page.starts_with("## DeadGame Findings (showing 1-2 of 6 unreviewed)\n\n\U0001F534 [")) << page;
  EXPECT_TRUE(page.ends_with("\n\u2192 4 more \u2014 use offset=2, limit=2 for next page.")) << page;
  EXPECT_EQ(call(json{{"action", "clear"}}), "DeadGame findings cleared. Run action=scan to start fresh.");
  EXPECT_EQ(call(json::object()), "DeadGame: no findings. Run `code_deadgame(action=\"scan\")` to analyse.");
}

// A large tree's scan finds tens of thousands: the answer is the counts and
// the first page by severity with the way on, while the review keeps every
// finding, one per kind and symbol, namesakes in other files added once.
TEST_F(DeadGameTool, AScanPastOnePageAnswersWithTheFirstPageAndKeepsEveryFinding) {
  std::vector<parser::CodeNode> nodes;
  std::vector<parser::CodeEdge> edges;
  nodes.push_back(node("leaf", "leaf", "FUNCTION", "src/leaf.py", 0, 1));
  // Together with leaf and huge this gives 132 findings, which takes three pages of 50.
  constexpr int kDead = 130;
  for (int i = 0; i < kDead; ++i) {
    const std::string id = "dead" + std::to_string(i);
    nodes.push_back(node(id, id, "FUNCTION", "src/dead.py", 0, 1));
    edges.push_back(calls(id, "leaf"));
    // A namesake in another file is the same finding.
    nodes.push_back(node(id + "_again", id, "FUNCTION", "src/other.py", 0, 1));
    edges.push_back(calls(id + "_again", "leaf"));
  }
  // Nothing calls huge, but it calls nothing either, and it is not counted as dead code: the 260
  // hits below are exactly the dead functions and their namesakes. Its 400 lines make it a large
  // function only.
  nodes.push_back(node("huge", "huge", "FUNCTION", "src/leaf.py", 0, 400));
  nav_testing::store_graph(*state_.backend, nodes, edges);

  const std::string scanned = call(json{{"action", "scan"}});
  // 260 rule hits, 130 of them namesakes already held; leaf has 260 callers.
  EXPECT_TRUE(scanned.starts_with("DeadGame scan complete.\n\n\U0001F534 Dead code: 260 new\n\U0001F7E0 Hotspots: 1 new\n"
                                  "\U0001F7E1 Large functions: 1 new\nTotal unreviewed: 132\n\n"
                                  "## DeadGame Findings (showing 1-50 of 132 unreviewed)\n\n\U0001F534 ["))
      << scanned;
  EXPECT_TRUE(scanned.ends_with("\n\u2192 82 more \u2014 use offset=50, limit=50 for next page.\n\nThe scan holds 132 "
                                "findings (132 to review); this answer lists the first 50 by severity. Read on with "
                                "code_deadgame(action=\"show\", offset=50, limit=50)."))
      << scanned;
  std::size_t lines = 0;
  // Each finding line has "** (" once, between the bold symbol and its kind, so counting that text
  // counts the findings listed.
  for (std::size_t at = scanned.find("** ("); at != std::string::npos; at = scanned.find("** (", at + 1)) ++lines;
  EXPECT_EQ(lines, 50u);

  auto findings = state_.dead_code->with_review([](mcp::DeadGame& review) { return review.findings; });
  ASSERT_TRUE(findings);
  ASSERT_EQ(findings->size(), 132u);
  std::set<std::pair<mcp::FindingKind, std::string>> distinct;
  for (const mcp::Finding& finding : *findings) {
    distinct.emplace(finding.kind, finding.symbol);
    // The set grows by one per finding only while no kind and symbol pair repeats, so this checks
    // both uniqueness and ids that run 1, 2, 3 without gaps.
    EXPECT_EQ(finding.id, distinct.size());
    if (finding.symbol.starts_with("dead")) EXPECT_EQ(finding.file, "src/dead.py") << finding.symbol;
  }
  EXPECT_EQ(distinct.size(), 132u);
  // The last page is cut at the end: offset 100 with limit 50 shows 101 to 132.
  const std::string last = call(json{{"offset", 100}, {"limit", 50}});
  EXPECT_TRUE(last.starts_with("## DeadGame Findings (showing 101-132 of 132 unreviewed)")) << last;
}

TEST_F(DeadGameTool, FailedSaveIsSaidInTheAnswer) {
  // f calls g and has no caller, which gives the one finding that the dismissal below needs.
  nav_testing::store_graph(*state_.backend, {node("f", "f", "FUNCTION", "a.py"), node("g", "g", "FUNCTION", "a.py")},
                           {calls("f", "g")});
  fs::create_directories(dir_.path() / ".cvn" / "deadgame.json");  // a folder cannot be replaced by a file
  const std::string scanned = call(json{{"action", "scan"}});
  EXPECT_NE(scanned.find("\u26A0 The findings were not saved to .cvn/deadgame.json: "), std::string::npos) << scanned;
  // The finding can still be dismissed after the failed save, since the running server holds the
  // review in memory.
  EXPECT_NE(call(json{{"action", "dismiss"}, {"id", 1}}).find("were not saved"), std::string::npos);
}

TEST_F(DeadGameTool, ReminderOncePerServer) {
  EXPECT_EQ(mcp::dead_code_reminder(state_),
            "\n\n---\nDeadGame: no scan yet \u2014 run code_deadgame(action=\"scan\") to detect dead code and hotspots.");
  EXPECT_EQ(mcp::dead_code_reminder(state_), "");

  nav_testing::store_graph(*state_.backend,
                           {node("a", "a", "FUNCTION", "x.py"), node("b", "b", "FUNCTION", "x.py"),
                            node("c", "c", "FUNCTION", "x.py"), node("d", "d", "FUNCTION", "x.py"),
                            node("z", "z", "FUNCTION", "x.py")},
                           {calls("a", "z"), calls("b", "z"), calls("c", "z"), calls("d", "z")});
  // The scan makes the reminder speak once more, now with findings. z has four callers, so it is
  // neither dead nor a hotspot, and of the four dead functions the reminder names three and counts
  // the rest.
  call(json{{"action", "scan"}});
  EXPECT_EQ(mcp::dead_code_reminder(state_),
            "\n\n---\nDeadGame: 4 unreviewed finding(s):\n  \U0001F7E1 [1] a (dead code)\n  \U0001F7E1 [2] b (dead "
            "code)\n  \U0001F7E1 [3] c (dead code)\n  \u2026 and 1 more\ncode_deadgame(action=\"show\") for details.");
  EXPECT_EQ(mcp::dead_code_reminder(state_), "");
}

TEST(DeadGameStaleness, OneDayBoundary) {
  mcp::DeadGame review;
  // Time 1000 is less than a day from zero, so it is the missing scan that counts here, not age.
  EXPECT_TRUE(review.needs_scan(1000));
  review.scanned_at = 1000;
  // Exactly 86400 seconds is still fresh; one second more is stale.
  EXPECT_FALSE(review.needs_scan(1000 + 86400));
  EXPECT_TRUE(review.needs_scan(1000 + 86401));
  EXPECT_FALSE(review.needs_scan(10));  // a scan time in the future is fresh
}

}  // namespace
