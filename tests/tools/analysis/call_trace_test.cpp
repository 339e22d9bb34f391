// `code_trace`: start resolution, breadth-first levels, the fan-out cap,
// cycles, depth 0 and wrapped depths, one-based locations, and the
// handler over a real embedded store.
#include "tools/analysis/call_trace.h"

#include <algorithm>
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

// A graph of node ids: each id's neighbours, as rows of `nodes` (or bare
// ids for nodes of no row).
handlers_analysis::NeighbourLookup lookup(std::map<std::string, std::vector<std::string>> graph,
                                          std::vector<NodeRow> nodes = kNodes) {
  return [graph = std::move(graph), nodes = std::move(nodes)](const std::vector<NodeRow>& level) {
    std::vector<std::vector<NodeRow>> out;
    for (const NodeRow& row : level) {
      auto& list = out.emplace_back();
      auto found = graph.find(row.id);
      if (found == graph.end()) continue;
      for (const std::string& id : found->second) {
        auto node = std::find_if(nodes.begin(), nodes.end(), [&](const NodeRow& n) { return n.id == id; });
        list.push_back(node != nodes.end() ? *node : NodeRow{id, id, "FUNCTION", "x/" + id + ".ts", 0, 1});
      }
    }
    return out;
  };
}

mcp::ToolResult trace(std::string_view name, bool up, std::uint64_t depth,
                      const handlers_analysis::NeighbourLookup& neighbours, const std::vector<NodeRow>& nodes = kNodes) {
  return render_call_trace(handlers_analysis::trace_start(nodes, name), name, up, depth, neighbours);
}

TEST(CallTrace, CycleLevelsAndLocations) {
  auto text = trace("autosave", false, 4, lookup({{"autosave", {"b", "c"}}, {"b", {"autosave", "missing"}}, {"c", {"b"}}}));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "⬇ CALL TRACE: autosave (depth=4)\n──────────────────────────────────────────────────\n\n"
            "🔸 autosave (a.ts:2)\n"
            "  ↓─ 🔸 b (b.ts:1)\n"
            "  ↓─ 🔸 c (c.ts:7)\n"
            "    ↓─ 🔸 missing (missing.ts:1)\n"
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
    auto text = trace(c.asked, false, 1, lookup({}), nodes);
    ASSERT_TRUE(text) << c.asked;
    EXPECT_NE(text->find(std::string("\n\n") + c.start + "\n"), std::string::npos) << c.asked << "\n" << *text;
  }
  // Only a whole segment after "::" is a qualified match.
  const std::vector<NodeRow> segments = {{"x", "Store::autosave", "METHOD", "x.cpp", 0, 1},
                                         {"y", "Other::save", "METHOD", "y.cpp", 0, 1}};
  auto text = trace("save", false, 1, lookup({}), segments);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("🔹 Other::save (y.cpp:1)"), std::string::npos) << *text;
}

TEST(CallTrace, FanOutCapDepthZeroAndUp) {
  std::vector<std::string> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back("f" + std::to_string(i));
  auto capped = trace("c", true, 1, lookup({{"c", eleven}}));
  ASSERT_TRUE(capped);
  EXPECT_NE(capped->find("⬆ CALL TRACE: c (depth=1)"), std::string::npos);
  EXPECT_NE(capped->find("  ↑─ 🔸 f7 (f7.ts:1)\n     ... and 3 more\n"), std::string::npos) << *capped;
  EXPECT_EQ(capped->find("f8"), std::string::npos);
  EXPECT_TRUE(capped->ends_with("\nTraced 9 functions"));

  auto zero = trace("b", false, 0, lookup({{"b", {"c"}}}));
  ASSERT_TRUE(zero);
  // b calls c: a walk of no levels must not claim it calls nothing.
  EXPECT_TRUE(zero->ends_with("🔸 b (b.ts:1)\n\nTraced 1 functions")) << *zero;
  auto none_up = trace("b", true, 3, lookup({}));
  EXPECT_TRUE(none_up->ends_with("\nNo callers found.\n\nTraced 1 functions"));

  auto method = trace("save", false, 18446744073709551615ull, lookup({}), {kNodes[2]});
  EXPECT_NE(method->find("(depth=18446744073709551615)\n"), std::string::npos);
  EXPECT_NE(method->find("🔹 save (a.ts:5)\n"), std::string::npos);

  EXPECT_EQ(trace("src/a", false, 4, lookup({})).error(), "Function 'src/a' not found");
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
  // A depth that is negative or not an integer is refused, not read as 0
  // (which answered "No callers found") or as the default.
  for (const json& bad : {json(-1), json("2"), json(1.5), json(true)}) {
    auto refused = graph.call(handlers_analysis::handle_code_trace, json{{"name", "load"}, {"direction", "up"}, {"depth", bad}});
    ASSERT_FALSE(refused) << bad.dump() << ": " << *refused;
    EXPECT_TRUE(refused.error().starts_with("Invalid 'depth' argument: expected ")) << refused.error();
  }
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_trace, json{{"name", "load"}, {"depth", -1}}).error(),
            "Invalid 'depth' argument: expected 0 or more, got -1");
  auto zero = graph.call(handlers_analysis::handle_code_trace, json{{"name", "load"}, {"direction", "up"}, {"depth", 0}});
  ASSERT_TRUE(zero) << zero.error();
  EXPECT_EQ(zero->find("↑─"), std::string::npos) << *zero;
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_trace, json{{"depth", 2}}).error(), "Missing 'name' argument");
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_trace, json{{"name", "zzz"}}).error(),
            "Function 'zzz' not found");
}

TEST(CallTraceOnStore, TwoFunctionsOfOneNameAreTwoFunctions) {
  // Each `parse` is shown where it is defined, and the chain of one does
  // not run on into the callees of the other.
  analysis_testing::AnalysisGraph graph(
      {node("fmt", "format_datetime", "FUNCTION", "email/utils.py", 269, 280),
       node("hdr_parse", "parse", "METHOD", "email/headerregistry.py", 292, 300),
       node("ast_parse", "parse", "FUNCTION", "ast.py", 32, 50),
       node("compile", "compile_source", "FUNCTION", "ast.py", 60, 70),
       node("kind", "kind", "FUNCTION", "email/headerregistry.py", 10, 12),
       node("late", "late", "FUNCTION", "email/utils.py", 300, 302),
       node("header", "BaseHeader", "CLASS", "email/headerregistry.py", 280, 310)},
      {edge("hdr_parse", "fmt"), edge("ast_parse", "compile"), edge("hdr_parse", "kind"), edge("late", "fmt")});
  auto up = graph.call(handlers_analysis::handle_code_trace,
                       json{{"name", "format_datetime"}, {"direction", "up"}, {"depth", 3}});
  ASSERT_TRUE(up) << up.error();
  EXPECT_EQ(*up,
            "⬆ CALL TRACE: format_datetime (depth=3)\n──────────────────────────────────────────────────\n\n"
            "🔸 format_datetime (utils.py:270)\n"
            "  ↑─ 🔹 parse (headerregistry.py:293)\n"
            "  ↑─ 🔸 late (utils.py:301)\n"
            "\nTraced 3 functions");
  auto down = graph.call(handlers_analysis::handle_code_trace, json{{"name", "parse"}, {"direction", "down"}});
  ASSERT_TRUE(down) << down.error();
  // The first `parse` in the node list (ast.py's) is the start; the other
  // one's callees are not reached, and it is said to exist.
  EXPECT_EQ(*down,
            "⬇ CALL TRACE: parse (depth=4)\n──────────────────────────────────────────────────\n\n"
            "🔸 parse (ast.py:33)\n"
            "  ↓─ 🔸 compile_source (ast.py:61)\n"
            "\nTraced 2 functions\n\nAlso defined: email/headerregistry.py:293. The trace starts at ast.py:33 "
            "alone; code_callers and code_callees with `file` follow another.");
  // The other one is asked through its class, as code_callers takes it.
  auto owned = graph.call(handlers_analysis::handle_code_trace, json{{"name", "BaseHeader.parse"}});
  ASSERT_TRUE(owned) << owned.error();
  EXPECT_EQ(*owned,
            "⬇ CALL TRACE: BaseHeader.parse (depth=4)\n──────────────────────────────────────────────────\n\n"
            "🔹 parse (headerregistry.py:293)\n"
            "  ↓─ 🔸 format_datetime (utils.py:270)\n"
            "  ↓─ 🔸 kind (headerregistry.py:11)\n"
            "\nTraced 3 functions");
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_trace, json{{"name", "Other.parse"}}).error(),
            "Function 'Other.parse' not found");
}

// A stub declares a function its module defines: the trace starts at the
// definition, whose body calls, not at the stub listed before it.
TEST(CallTraceOnStore, AStubsDeclarationIsNoStart) {
  analysis_testing::AnalysisGraph graph(
      {node("a_stub", "load_grammar", "FUNCTION", "a_stubs/driver.pyi", 17, 19),
       node("load", "load_grammar", "FUNCTION", "parso/grammar.py", 233, 263),
       node("version", "parse_version_string", "FUNCTION", "parso/utils.py", 182, 190)},
      {edge("load", "version")});
  auto down = graph.call(handlers_analysis::handle_code_trace, json{{"name", "load_grammar"}, {"depth", 1}});
  ASSERT_TRUE(down) << down.error();
  EXPECT_NE(down->find("🔸 load_grammar (grammar.py:234)\n  ↓─ 🔸 parse_version_string (utils.py:183)\n"),
            std::string::npos)
      << *down;
}

}  // namespace
