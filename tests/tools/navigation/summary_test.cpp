// `code_summary`: the whole layout on a small graph, the entry-point rule,
// extension keys, the optional sections and the not-indexed answer.
#include "tools/navigation/summary.h"

#include <gtest/gtest.h>

#include "tools/navigation/callers_callees_project.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/hand_made_graph.h"
#include "tools/navigation/list_filters.h"
#include "tools/navigation/nav_fixture.h"

namespace {

using backend::EdgeRow;
using backend::NodeRow;
using nlohmann::json;

// The row numbers stored in a node are zero-based and the answer adds one, so `main` at row 2
// prints as main.rs:3. The kind is matched exactly: `helper`, whose kind is the lower-case
// `function`, is left out of the count of functions, which stays at 2.
TEST(CodeSummary, FullLayout) {
  const std::vector<NodeRow> nodes = {
      {"file:a", "src/main.rs", "FILE", "src/main.rs", 0, 40},
      {"file:b", "lib/api/routes.py", "FILE", "lib/api/routes.py", 0, 20},
      {"file:c", "Makefile", "FILE", "Makefile", 0, 5},
      {"fn:main", "main", "FUNCTION", "src/main.rs", 2, 10},
      {"fn:a", "alpha", "FUNCTION", "src/main.rs", 11, 14},
      {"cls:U", "User", "CLASS", "lib/api/routes.py", 0, 9},
      {"st:P", "Point", "STRUCT", "src/main.rs", 15, 18},
      {"m:get", "get", "METHOD", "lib/api/routes.py", 3, 5},
      {"fn:lower", "helper", "function", "src/main.rs", 20, 22},
  };
  // Connections count edges of each kind at both ends: `main` has three calls out and one CONTAINS
  // in, which makes 4. `call_x` has no node row, yet it still counts as one of the three calls
  // that make `main` an entry point. It also takes the fifth place among the core components,
  // ahead of `cls:U` with the same single edge, so only four lines are printed.
  const std::vector<EdgeRow> edges = {
      {"fn:main", "fn:a", "CALLS", 3},      {"fn:main", "m:get", "CALLS", 4},
      {"fn:main", "call_x", "CALLS", 5},    {"file:a", "fn:main", "CONTAINS", 0},
      {"file:a", "fn:a", "CONTAINS", 0},    {"cls:U", "m:get", "CONTAINS", 0},
  };
  // The scale line prints the totals passed as the third argument, 120 and 300, and not the sizes
  // of the two lists, 9 and 6.
  EXPECT_EQ(handlers_core::render_summary(nodes, edges, {120, 300}),
            "=== PROJECT SUMMARY ===\n\n"
            "📊 Scale: 120 nodes, 300 edges\n"
            "📁 Files: 3\n"
            "🔷 Classes/Structs: 2\n"
            "🔸 Functions: 2\n"
            "🔹 Methods: 1\n\n"
            "📝 Languages: py (1), rs (1), unknown (1)\n\n"
            "🚀 Entry Points (no callers, many calls):\n"
            "  • main (main.rs:3)\n\n"
            "🎯 Core Components (most connected):\n"
            "  • main (FUNCTION) - 4 connections (main.rs:3)\n"
            "  • alpha (FUNCTION) - 2 connections (main.rs:12)\n"
            "  • get (METHOD) - 2 connections (routes.py:4)\n"
            "  • src/main.rs (FILE) - 2 connections (main.rs:1)\n\n"
            "🏗️ Patterns Detected:\n"
            "  • Entry point (main)\n"
            "  • API layer\n"
            "\nNext: code_hotspots, code_map, code_quick\n");
}

TEST(CodeSummary, ExtensionKeysAndFiveLanguages) {
  std::vector<NodeRow> nodes;
  // The key is whatever follows the last dot of the whole path, directories included, so
  // a/b.c/Makefile gives `c/Makefile`, and a path with no dot gives `unknown`. These nine files
  // make eight keys.
  for (const char* path : {"a.c", "b.c", "c.go", "d.rs", "e.py", "f.ts", "g.js", "a/b.c/Makefile", "Makefile"})
    nodes.push_back({path, path, "FILE", path, 0, 1});
  const std::string text = handlers_core::render_summary(nodes, {}, {9, 0});
  // `c` is the one key with two files, so it must come first; the order of the keys that tie at
  // one is left unchecked.
  EXPECT_NE(text.find("📝 Languages: c (2), "), std::string::npos) << text;
  const std::size_t line = text.find("📝 Languages: ");
  const std::string languages = text.substr(line, text.find('\n', line) - line);
  // Each language shown has one opening bracket before its count, so counting brackets counts
  // languages: five of the eight keys are listed.
  EXPECT_EQ(std::count(languages.begin(), languages.end(), '('), 5) << languages;
  // Every path key, Makefile included, is counted once it is a FILE row.
  EXPECT_NE(handlers_core::render_summary({{"x", "x", "FILE", "a/b.c/Makefile", 0, 1}}, {}, {1, 0})
                .find("📝 Languages: c/Makefile (1)\n\n"),
            std::string::npos);
  EXPECT_NE(handlers_core::render_summary({{"x", "x", "FILE", "Makefile", 0, 1}}, {}, {1, 0})
                .find("📝 Languages: unknown (1)\n\n"),
            std::string::npos);
}

TEST(CodeSummary, EntryPointRule) {
  handlers_core::CallCounts incoming{{"called", 1}};
  // Each id fails or passes for one reason: `three` sits exactly on the threshold of three calls,
  // `two` is just below it, `called` makes enough calls but has a caller, and `cls` makes nine but
  // is not of a callable kind.
  handlers_core::CallCounts outgoing{{"three", 3}, {"two", 2}, {"called", 5}, {"cls", 9}};
  EXPECT_TRUE(handlers_core::is_entry_point("three", "FUNCTION", incoming, outgoing));
  EXPECT_TRUE(handlers_core::is_entry_point("three", "METHOD", incoming, outgoing));
  EXPECT_FALSE(handlers_core::is_entry_point("two", "FUNCTION", incoming, outgoing));
  EXPECT_FALSE(handlers_core::is_entry_point("called", "FUNCTION", incoming, outgoing));
  EXPECT_FALSE(handlers_core::is_entry_point("cls", "CLASS", incoming, outgoing));
  // The kind is compared with its case, so the same id that passes as FUNCTION fails here.
  EXPECT_FALSE(handlers_core::is_entry_point("three", "function", incoming, outgoing));
}

TEST(CodeSummary, EmptySectionsAndNotIndexed) {
  // The one node is a function with no FILE row, so its .ts path adds no language and the
  // Languages and Entry Points sections vanish with their headings. Core Components and Patterns
  // Detected keep theirs even when empty.
  const std::vector<NodeRow> nodes = {{"f", "run", "FUNCTION", "src/Api/Users.ts", 0, 3}};
  EXPECT_EQ(handlers_core::render_summary(nodes, {}, {1, 0}),
            "=== PROJECT SUMMARY ===\n\n"
            "📊 Scale: 1 nodes, 0 edges\n"
            "📁 Files: 0\n"
            "🔷 Classes/Structs: 0\n"
            "🔸 Functions: 1\n"
            "🔹 Methods: 0\n\n"
            "🎯 Core Components (most connected):\n\n"
            "🏗️ Patterns Detected:\n"
            "\nNext: code_hotspots, code_map, code_quick\n");
  // The API pattern is a case-sensitive search for a piece of the path: `rapid` contains `api` and
  // matches, while `src/Api/Users.ts` above does not.
  EXPECT_NE(handlers_core::render_summary({{"f", "run", "FUNCTION", "src/rapid.ts", 0, 3}}, {}, {1, 0})
                .find("  • API layer\n"),
            std::string::npos);
  // A node total of zero alone decides this answer, even though a node row, an edge row and an
  // edge total of 4 are passed.
  EXPECT_EQ(handlers_core::render_summary(nodes, {{"f", "f", "CALLS", 1}}, {0, 4}),
            "Project not indexed. Run: cvn watch <path>");
}

TEST(CodeSummary, CoreComponentMissingFromNodesUsesAPlace) {
  std::vector<NodeRow> nodes;
  std::vector<EdgeRow> edges;
  // ghost is the most connected id but no node row: it takes one of the
  // five places, so four lines follow. A self-loop counts twice.
  for (int i = 0; i < 6; ++i) {
    const std::string id = "n" + std::to_string(i);
    nodes.push_back({id, id, "FUNCTION", "a.py", i, i});
    // Node n0 gets six self-loops and n5 gets one, so the counts run 12, 10, 8, 6, 4, 2, all below
    // the 40 of ghost. The places go to ghost and n0 to n3.
    for (int k = 0; k < 6 - i; ++k) edges.push_back({id, id, "REFERENCES", 0});
  }
  for (int k = 0; k < 20; ++k) edges.push_back({"ghost", "ghost", "CALLS", 0});
  const std::string text = handlers_core::render_summary(nodes, edges, {6, 1});
  const std::size_t from = text.find("🎯");
  const std::string section = text.substr(from, text.find("🏗️") - from);
  // One line break ends the heading, four end the component lines and one is the blank line before
  // the next section.
  EXPECT_EQ(std::count(section.begin(), section.end(), '\n'), 1 + 4 + 1) << section;
}

// From the kept tables too: more connections first, equal counts in the
// order their ids are first met, five at most.
TEST(CodeSummary, KeptTablesRankTheMostConnected) {
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  std::vector<parser::CodeNode> nodes;
  std::vector<parser::CodeEdge> edges;
  for (int i = 0; i < 7; ++i) {
    const std::string id = "a.py::n" + std::to_string(i);
    nodes.push_back(nav_testing::node(id, "n" + std::to_string(i), "FUNCTION", "a.py", i, i));
    // n1 to n6 each call n0, giving it 6 connections and the others 1 each.
    if (i > 0) edges.push_back(nav_testing::calls(id, "a.py::n0"));
  }
  // This extra call lifts n3 and n6 to 2 each, a tie that n3 wins by coming first. Of the four
  // nodes left at 1, n1 and n2 fill the last places and n4 and n5 are cut.
  edges.push_back(nav_testing::calls("a.py::n6", "a.py::n3"));
  nav_testing::store_graph(*state.backend, nodes, edges);
  auto result = handlers_core::handle_code_summary(state, json::object());
  ASSERT_TRUE(result) << result.error();
  const std::size_t from = result->find("🎯");
  EXPECT_EQ(result->substr(from, result->find("🏗️") - from),
            "🎯 Core Components (most connected):\n"
            "  • n0 (FUNCTION) - 6 connections (a.py:1)\n"
            "  • n3 (FUNCTION) - 2 connections (a.py:4)\n"
            "  • n6 (FUNCTION) - 2 connections (a.py:7)\n"
            "  • n1 (FUNCTION) - 1 connections (a.py:2)\n"
            "  • n2 (FUNCTION) - 1 connections (a.py:3)\n\n")
      << *result;
}

TEST(CodeSummary, OnTheIndexedProject) {
  nav_testing::CallGraphProject project;
  // An argument the tool does not know is passed on purpose: it must change nothing and cause no
  // error.
  auto result = handlers_core::handle_code_summary(project.state(), {{"ignored", true}});
  ASSERT_TRUE(result) << result.error();
  // Entry points: none (each main calls fewer than three functions). The
  // recursive call counts twice among parse_config's connections.
  EXPECT_EQ(*result,
            "=== PROJECT SUMMARY ===\n\n"
            "📊 Scale: 12 nodes, 17 edges\n"
            "📁 Files: 4\n"
            "🔷 Classes/Structs: 0\n"
            "🔸 Functions: 8\n"
            "🔹 Methods: 0\n\n"
            "📝 Languages: ts (3), py (1)\n\n"
            "🎯 Core Components (most connected):\n"
            "  • parse_config (FUNCTION) - 8 connections (config.ts:1)\n"
            "  • load_file (FUNCTION) - 3 connections (config.ts:7)\n"
            "  • ./tools/run.py (FILE) - 3 connections (run.py:1)\n"
            "  • helper (FUNCTION) - 3 connections (run.py:5)\n"
            "  • main (FUNCTION) - 3 connections (run.py:1)\n\n"
            "🏗️ Patterns Detected:\n"
            "  • Entry point (main)\n"
            "  • Test suite\n"
            "\nNext: code_hotspots, code_map, code_quick\n");
}

TEST(CodeSummary, NoBackendIsAnErrorText) {
  // A state built by default has no backend, so the handler must answer with the shared error text
  // instead of a summary.
  mcp::McpServerState state;
  auto result = handlers_core::handle_code_summary(state, {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), handlers_core::kNoBackendText);
}

}  // namespace
