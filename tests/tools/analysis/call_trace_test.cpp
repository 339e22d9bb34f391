// `code_trace`: start resolution, breadth-first levels, the fan-out cap,
// cycles, depth 0 and wrapped depths, one-based locations, and the
// handler over a real embedded store.
#include "tools/analysis/call_trace.h"

#include <map>

#include <gtest/gtest.h>

#include "tools/analysis/analysis_graph.h"

namespace {

using analysis_testing::edge;
using analysis_testing::node;
using backend::NodeRow;
using handlers_analysis::render_call_trace;
using nlohmann::json;

const std::vector<NodeRow> kNodes = {
    {"f", "src/a.ts", "FILE", "src/a.ts", 0, 40},      {"autosave", "autosave", "FUNCTION", "src/a.ts", 1, 3},
    {"save", "save", "METHOD", "src/a.ts", 4, 9},       {"b", "b", "FUNCTION", "lib/b.ts", 0, 2},
    {"c", "c", "FUNCTION", "c.ts", 6, 7},
};

handlers_analysis::NeighbourLookup lookup(std::map<std::string, std::vector<std::string>> graph) {
  return [graph = std::move(graph)](const std::string& name) {
    auto found = graph.find(name);
    return found == graph.end() ? std::vector<std::string>() : found->second;
  };
}

TEST(CallTrace, CycleLevelsAndLocations) {
  auto text = render_call_trace(kNodes, "autosave", false, 4,
                                lookup({{"autosave", {"b", "c"}}, {"b", {"autosave", "missing"}}, {"c", {"b"}}}));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "⬇ CALL TRACE: autosave (depth=4)\n──────────────────────────────────────────────────\n\n"
            "🔸 autosave (a.ts:2)\n"
            "  ↓─ 🔸 b (b.ts:1)\n"
            "  ↓─ 🔸 c (c.ts:7)\n"
            "    ↓─ 🔸 missing\n"
            "\nTraced 4 functions");
}

TEST(CallTrace, TheStartIsAnExactNameBeforeAQualifiedOneBeforeOneThatHoldsTheText) {
  const std::vector<NodeRow> nodes = {
      {"f", "src/a.ts", "FILE", "src/a.ts", 0, 40},
      {"autosave", "autosave", "FUNCTION", "src/a.ts", 1, 3},
      {"store_save", "Store::save", "METHOD", "src/store.cpp", 10, 12},
      {"save", "save", "METHOD", "src/a.ts", 4, 9},
  };
  struct Case {
    const char* asked;
    const char* start;
  };
  const Case cases[] = {{"save", "🔹 save (a.ts:5)"},          // exact, though two earlier names hold it
                        {"Store::save", "🔹 Store::save (store.cpp:11)"},
                        {"ave", "🔸 autosave (a.ts:2)"},         // held: the first in list order
                        {"tore::save", "🔹 Store::save (store.cpp:11)"}};
  for (const Case& c : cases) {
    auto text = render_call_trace(nodes, c.asked, false, 1, lookup({}));
    ASSERT_TRUE(text) << c.asked;
    EXPECT_NE(text->find(std::string("\n\n") + c.start + "\n"), std::string::npos) << c.asked << "\n" << *text;
  }
  // Only a whole segment after "::" is a qualified match.
  const std::vector<NodeRow> segments = {{"x", "Store::autosave", "METHOD", "x.cpp", 0, 1},
                                         {"y", "Other::save", "METHOD", "y.cpp", 0, 1}};
  auto text = render_call_trace(segments, "save", false, 1, lookup({}));
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("🔹 Other::save (y.cpp:1)"), std::string::npos) << *text;
}

TEST(CallTrace, FanOutCapDepthZeroAndUp) {
  std::vector<std::string> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back("f" + std::to_string(i));
  auto capped = render_call_trace(kNodes, "c", true, 1, lookup({{"c", eleven}}));
  ASSERT_TRUE(capped);
  EXPECT_NE(capped->find("⬆ CALL TRACE: c (depth=1)"), std::string::npos);
  EXPECT_NE(capped->find("  ↑─ 🔸 f7\n     ... and 3 more\n"), std::string::npos) << *capped;
  EXPECT_EQ(capped->find("f8"), std::string::npos);
  EXPECT_TRUE(capped->ends_with("\nTraced 9 functions"));

  auto zero = render_call_trace(kNodes, "b", false, 0, lookup({{"b", {"c"}}}));
  ASSERT_TRUE(zero);
  EXPECT_TRUE(zero->ends_with("🔸 b (b.ts:1)\n\nNo callees found.\n\nTraced 1 functions")) << *zero;
  auto none_up = render_call_trace(kNodes, "b", true, 3, lookup({}));
  EXPECT_TRUE(none_up->ends_with("\nNo callers found.\n\nTraced 1 functions"));

  auto method = render_call_trace({kNodes[2]}, "save", false, 18446744073709551615ull, lookup({}));
  EXPECT_NE(method->find("(depth=18446744073709551615)\n"), std::string::npos);
  EXPECT_NE(method->find("🔹 save (a.ts:5)\n"), std::string::npos);

  EXPECT_EQ(render_call_trace(kNodes, "src/a", false, 4, lookup({})).error(), "Function 'src/a' not found");
}

TEST(CallTraceOnStore, WalksTheStoresCallees) {
  analysis_testing::AnalysisGraph graph(
      {node("run", "run", "FUNCTION", "src/main.py", 0, 4), node("load", "load", "FUNCTION", "src/io.py", 5, 9)},
      {edge("run", "load"), edge("load", "run")});
  // Only "up" and "down" are directions; "UP" is refused, not read as down.
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_trace, json{{"name", "run"}, {"direction", "UP"}}).error(),
            "Invalid direction 'UP'. Must be one of: down, up");
  auto down = graph.call(handlers_analysis::handle_code_trace, json{{"name", "run"}, {"direction", "down"}});
  ASSERT_TRUE(down) << down.error();
  EXPECT_NE(down->find("⬇ CALL TRACE: run (depth=4)\n"), std::string::npos) << *down;
  EXPECT_NE(down->find("  ↓─ 🔸 load (io.py:6)\n"), std::string::npos) << *down;
  EXPECT_TRUE(down->ends_with("\nTraced 2 functions")) << *down;
  auto up = graph.call(handlers_analysis::handle_code_trace, json{{"name", "load"}, {"direction", "up"}});
  ASSERT_TRUE(up);
  EXPECT_NE(up->find("  ↑─ 🔸 run (main.py:1)\n"), std::string::npos) << *up;
  // A negative depth is 0, as every count argument: only the start.
  auto none = graph.call(handlers_analysis::handle_code_trace, json{{"name", "load"}, {"direction", "up"}, {"depth", -1}});
  ASSERT_TRUE(none);
  EXPECT_NE(none->find("(depth=0)"), std::string::npos) << *none;
  EXPECT_EQ(none->find("↑─"), std::string::npos) << *none;
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_trace, json{{"depth", 2}}).error(), "Missing 'name' argument");
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_trace, json{{"name", "zzz"}}).error(),
            "Function 'zzz' not found");
}

}  // namespace
