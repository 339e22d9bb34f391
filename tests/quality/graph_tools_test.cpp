// The graph-reading quality tools over hand-made graphs: file-level
// cycles (rings, chains, a 100,000-file chain, filters and the graph
// service's branch), coverage by reachability (6 and 7 hops, test files,
// the riskiest list), duplicate bodies (zero-based rows, a function on the
// file's first line) and the dead-code list (warning, lines from 1,
// framework files).
#include <gtest/gtest.h>

#include "backend/filtered_rows.h"
#include "mcp/graph_snapshot_nodes.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "quality/dead_code.h"
#include "quality/dead_code_edges.h"
#include "quality/duplicate_bodies.h"
#include "quality/file_cycles.h"
#include "quality/test_coverage.h"
#include "quality/quality_graph.h"
#include "support/graph_service_backend.h"
#include "support/graph_service_fake.h"

namespace {

using handlers_quality::FilePair;
using nlohmann::json;
using quality_testing::calls;
using quality_testing::node;
using quality_testing::QualityGraph;

TEST(FileCycles, RingChainAndThresholds) {
  const std::vector<FilePair> ring = {{"a.py", "b.py"}, {"b.py", "a.py"}};
  EXPECT_EQ(handlers_quality::render_file_cycles(ring, 2, 50, std::nullopt),
            "Found 1 file-level dependency cycle (showing 1 largest):\n\n\u2014 Cycle 1 (2 files):\n  - a.py\n  - b.py\n");
  const std::vector<FilePair> chain = {{"a", "b"}, {"b", "c"}};
  EXPECT_EQ(handlers_quality::render_file_cycles(chain, 2, 50, std::nullopt),
            "No file-level cycles found (min_size=2). The cross-file CALLS graph has 2 edges and is acyclic at this "
            "threshold.");
  EXPECT_NE(handlers_quality::render_file_cycles(ring, 3, 50, std::nullopt).find("(min_size=3)"), std::string::npos);
  EXPECT_EQ(handlers_quality::render_file_cycles(ring, 2, 0, std::nullopt),
            "Found 1 file-level dependency cycle (none shown with max_cycles=0; the largest has 2 files). Pass "
            "max_cycles to list them.");
  EXPECT_NE(handlers_quality::render_file_cycles(chain, 2, 0, std::nullopt).find("No file-level cycles found"),
            std::string::npos);
  EXPECT_EQ(handlers_quality::render_file_cycles(ring, 2, 50, std::string("zzz")),
            "No cross-file CALLS edges found under path 'zzz'. Try a broader path or omit `path` to scan the whole "
            "project.");
  EXPECT_EQ(handlers_quality::render_file_cycles(ring, 2, 50, std::string("")),
            handlers_quality::render_file_cycles(ring, 2, 50, std::nullopt));

  // 60 two-file rings: plural header, 50 shown; components complete before
  // those that reach them.
  std::vector<FilePair> many;
  for (int i = 0; i < 60; ++i) {
    many.push_back({"x" + std::to_string(i), "y" + std::to_string(i)});
    many.push_back({"y" + std::to_string(i), "x" + std::to_string(i)});
  }
  auto text = handlers_quality::render_file_cycles(many, 2, 50, std::nullopt);
  EXPECT_TRUE(text.starts_with("Found 60 file-level dependency cycles (showing 50 largest):\n")) << text;
  EXPECT_NE(text.find("Cycle 50 "), std::string::npos);
  EXPECT_EQ(text.find("Cycle 51 "), std::string::npos);
}

TEST(FileCycles, HundredThousandFileChainNeedsNoDeepStack) {
  std::vector<FilePair> pairs;
  const int files = 100000;
  for (int i = 0; i + 1 < files; ++i) pairs.push_back({"f" + std::to_string(i), "f" + std::to_string(i + 1)});
  auto components = handlers_quality::find_file_cycles(pairs);
  ASSERT_EQ(components.size(), static_cast<std::size_t>(files));
  EXPECT_EQ(components.front(), std::vector<std::string>{"f99999"});  // the sink completes first
  pairs.push_back({"f99999", "f0"});
  components = handlers_quality::find_file_cycles(pairs);
  ASSERT_EQ(components.size(), 1u);
  EXPECT_EQ(components[0].size(), static_cast<std::size_t>(files));
}

TEST(FileCycles, BothBackends) {
  QualityGraph graph({node("a1", "a1", "FUNCTION", "./a.py"), node("b1", "b1", "FUNCTION", "./b.py"),
                      node("a2", "a2", "FUNCTION", "./a.py")},
                     {calls("a1", "b1"), calls("b1", "a2"), calls("a1", "a2")});
  auto text = handlers_quality::code_cycles(graph.state(), json{{"min_size", -3}, {"max_cycles", "x"}});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "Found 1 file-level dependency cycle (showing 1 largest):\n\n\u2014 Cycle 1 (2 files):\n  - ./a.py\n  - "
            "./b.py\n");

  graph_service_testing::FakeGraphService service;
  using namespace graph_service_testing;
  service.answer_with([](std::string_view statement, std::size_t) {
    if (statement.find("RETURN DISTINCT src.file_path, tgt.file_path") == std::string_view::npos)
      return FakeAction::reply(statistics_reply());
    return FakeAction::reply(rows_reply({"a", "b"}, {{bulk("p.ts"), bulk("q.ts")},
                                                     {bulk("q.ts"), bulk("p.ts")},
                                                     {bulk(""), bulk("p.ts")},
                                                     {bulk("q.ts"), bulk("q.ts")}}));
  });
  mcp::McpServerState state;
  state.backend = std::make_shared<backend::Backend>(service_backend(service.port()));
  auto served = handlers_quality::code_cycles(state, json::object());
  ASSERT_TRUE(served) << served.error();
  EXPECT_NE(served->find("Cycle 1 (2 files):\n  - p.ts\n  - q.ts\n"), std::string::npos) << *served;

  service.answer_with([](std::string_view, std::size_t) { return FakeAction::error("ERR boom"); });
  auto failed = handlers_quality::code_cycles(state, json::object());
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->starts_with("No cross-file CALLS edges found in the graph")) << *failed;
}

// The tool's pairs, read through the node list, are the store's own query's:
// a call out of an analysis pass's node counts by that node's file, one to
// or from no node, one within a file and an edge of another relation do
// not, a node of no file is a file of its own, and the order of the pairs
// (hence of cycles of one size) is the query's.
TEST(FileCycles, ListedPairsAreTheStoresPairs) {
  parser::CodeEdge uses;
  uses.source = "d1";
  uses.target = "a1";
  uses.relation = parser::EdgeRelation::UsesType;
  QualityGraph graph({node("a1", "a1", "FUNCTION", "./a.c"), node("a2", "a2", "FUNCTION", "./a.c"),
                      node("b1", "b1", "FUNCTION", "./b.c"), node("c1", "c1", "FUNCTION", "./c.c"),
                      node("v1", "v1", "variable", "./c.c"), node("d1", "d1", "FUNCTION", "./d.c"),
                      node("e1", "e1", "FUNCTION", "./e.c"), node("n1", "n1", "FUNCTION", "")},
                     {calls("a1", "b1"), calls("b1", "a2"), calls("a1", "a2"), calls("v1", "d1"), calls("d1", "c1"),
                      calls("ghost", "e1"), calls("e1", "ghost"), calls("e1", "n1"), calls("n1", "e1"), uses});
  auto stored = graph.store().cross_file_call_pairs();
  ASSERT_TRUE(stored) << stored.error().message();
  ASSERT_EQ(stored->size(), 6u);
  for (const json& arguments : {json::object(), json{{"path", "c.c"}}, json{{"min_size", 1}, {"max_cycles", 2}}}) {
    auto text = handlers_quality::code_cycles(graph.state(), arguments);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, handlers_quality::render_file_cycles(*stored, std::max<std::uint64_t>(arguments.value("min_size", 2), 2),
                                                          arguments.value("max_cycles", 50),
                                                          arguments.contains("path") ? std::optional<std::string>("c.c")
                                                                                     : std::nullopt))
        << arguments.dump();
  }
  EXPECT_NE(handlers_quality::code_cycles(graph.state(), json::object())->find("(2 files):\n  - \n  - ./e.c\n"),
            std::string::npos);
}

TEST(TestCoverage, TestFileNames) {
  struct Case {
    const char* path;
    bool test;
  };
  const Case cases[] = {{"src/user.test.ts", true},   {"spec/user_spec.rb", true}, {"tests/api.py", true},
                        {"C:\\Proj\\Tests\\a.cs", true}, {"pkg/a_test.go", true},   {"test_x.py", true},
                        {"src/FooTest.java", true},    {"src/a.spec.mjs", true},    {"src/user.ts", false},
                        {"src/contest.py", false},     {"src/test.ts", false}};
  for (const Case& c : cases) EXPECT_EQ(handlers_quality::is_test_file(c.path), c.test) << c.path;
}

TEST(TestCoverage, SixHopsCoverSevenDoNot) {
  // t -> f1 -> ... -> f7: f1..f6 are reached, f7 is not.
  std::vector<backend::NodeRow> nodes = {{"t", "test_all", "FUNCTION", "tests/t.py", 0, 0}};
  std::vector<backend::EdgeRow> edges;
  for (int i = 1; i <= 7; ++i) {
    nodes.push_back({"f" + std::to_string(i), "f" + std::to_string(i), "FUNCTION", "src/m.py", 0, 0});
    edges.push_back({i == 1 ? "t" : "f" + std::to_string(i - 1), "f" + std::to_string(i), "CALLS", 1});
  }
  nodes.push_back({"helper", "helper", "FUNCTION", "tests/t.py", 0, 0});
  auto summary = handlers_quality::coverage_summary(nodes, edges, handlers_quality::kReachDepth);
  EXPECT_EQ(summary.covered, 6u);
  EXPECT_EQ(summary.total, 7u);
  EXPECT_EQ(handlers_quality::render_coverage_summary(summary),
            "Test coverage (call-graph reachability): 6/7 functions reached by a test (85%).\n\nRiskiest untested "
            "functions (by caller count, 1 uncovered):\n    1 callers  f7\n");
  EXPECT_EQ(handlers_quality::render_tests_reaching(
                "f6", handlers_quality::tests_reaching("f6", nodes, edges, handlers_quality::kReachDepth)),
            "`f6` is covered by 1 test(s):\n  test_all (tests/t.py)\n");
  EXPECT_TRUE(handlers_quality::render_tests_reaching(
                  "f7", handlers_quality::tests_reaching("f7", nodes, edges, handlers_quality::kReachDepth))
                  .starts_with("`f7` is NOT reached by any test"));
}

TEST(TestCoverage, HandlerChoosesReportAndWidensCounts) {
  std::vector<parser::CodeNode> nodes = {node("hot", "hot", "FUNCTION", "src/a.py")};
  std::vector<parser::CodeEdge> edges;
  for (int i = 0; i < 1234; ++i) {
    nodes.push_back(node("c" + std::to_string(i), "c", "METHOD", "src/b.py"));
    edges.push_back(calls("c" + std::to_string(i), "hot"));
  }
  QualityGraph graph(nodes, edges);
  auto summary = handlers_quality::code_test_coverage(graph.state(), json{{"name", 3}, {"symbol", "hot"}});
  ASSERT_TRUE(summary);
  // The 1234 methods named c merge into one riskiest line.
  EXPECT_NE(summary->find("(by caller count, 2 uncovered):\n  1234 callers  hot\n    0 callers  c\n"),
            std::string::npos)
      << *summary;
  auto symbol = handlers_quality::code_test_coverage(graph.state(), json{{"symbol", "hot"}});
  ASSERT_TRUE(symbol);
  EXPECT_TRUE(symbol->starts_with("`hot` is NOT reached")) << *symbol;
}

// The tool answers from the kept graph tables on the embedded store; the
// store's rows (the graph service's road) give the same answers: a test
// file's top level calling a class reaches its constructor, a type stub's
// function and a pass's node count for no function, though their calls
// count as callers, and a call to no node is followed like any other.
TEST(TestCoverage, KeptTablesAnswerAsTheStoresRows) {
  auto has_method = [](std::string owner, std::string method) {
    parser::CodeEdge edge = calls(std::move(owner), std::move(method));
    edge.relation = parser::EdgeRelation::HasMethod;
    return edge;
  };
  QualityGraph graph(
      {node("tests/test_p.py", "test_p.py", "FILE", "tests/test_p.py"),
       node("tests/test_p.py::test_a", "test_a", "FUNCTION", "tests/test_p.py"),
       node("src/p.py::Parser", "Parser", "CLASS", "src/p.py"),
       node("src/p.py::Parser.__init__", "__init__", "METHOD", "src/p.py"),
       node("src/p.py::helper", "helper", "FUNCTION", "src/p.py"),
       node("src/p.py::lonely", "lonely", "FUNCTION", "src/p.py"),
       node("src/p.py::v", "v", "variable", "src/p.py"), node("src/p.pyi::helper", "helper", "FUNCTION", "src/p.pyi"),
       node("src/p.pyi::unrun", "unrun", "FUNCTION", "src/p.pyi")},
      {calls("tests/test_p.py", "src/p.py::Parser"), calls("tests/test_p.py::test_a", "src/p.py::helper"),
       calls("tests/test_p.py::test_a", "ext::thing"), calls("src/p.py::v", "src/p.py::lonely"),
       calls("src/p.pyi::helper", "src/p.py::lonely"), has_method("src/p.py::Parser", "src/p.py::Parser.__init__")});

  const std::string summary =
      "Test coverage (call-graph reachability): 2/3 functions reached by a test (66%).\n\nRiskiest untested "
      "functions (by caller count, 1 uncovered):\n    2 callers  lonely\n";
  const std::pair<std::string_view, std::string_view> reaching[] = {
      {"helper", "`helper` is covered by 1 test(s):\n  test_a (tests/test_p.py)\n"},
      {"__init__", "`__init__` is covered by 1 test(s):\n  tests/test_p.py (top-level test code)\n"},
      {"unrun", "`unrun` is NOT reached by any test (coverage gap \u2014 no test function transitively calls it)."}};
  auto served = handlers_quality::code_test_coverage(graph.state(), json::object());
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(*served, summary);
  for (const auto& [name, expected] : reaching) {
    auto answer = handlers_quality::code_test_coverage(graph.state(), json{{"name", name}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, expected) << name;
  }

  auto nodes = backend::nodes_where(*graph.state().backend, [](const backend::NodeView& node) {
    return !mcp::is_pass_node_type(node.node_type) && !node.file_path.ends_with(".pyi");
  });
  auto edges = backend::edges_of(*graph.state().backend, {"CALLS", "HAS_METHOD"});
  ASSERT_TRUE(nodes && edges);
  using handlers_quality::kReachDepth;
  EXPECT_EQ(handlers_quality::render_coverage_summary(handlers_quality::coverage_summary(*nodes, *edges, kReachDepth)),
            summary);
  for (const auto& [name, expected] : reaching)
    EXPECT_EQ(handlers_quality::render_tests_reaching(
                  name, handlers_quality::tests_reaching(name, *nodes, *edges, kReachDepth)),
              expected)
        << name;
}

TEST(Duplicates, FirstLineFunctionWithOneBasedLines) {
  const std::string body = "def util(a, b):\n    total = a + b\n    return total * 2 + a\n\n";
  QualityGraph graph({node("./one.py::util", "util", "FUNCTION", "./one.py", 0, 2),
                      node("./two.py::util", "util", "FUNCTION", "./two.py", 3, 5),
                      node("./two.py::other", "other", "FUNCTION", "./two.py", 0, 0)});
  graph.write("one.py", body);
  graph.write("two.py", "x = 1\n# pad\n\n  def util(a,  b):  # copied\n      total = A + b\n  return total * 2 + a\n");
  auto text = handlers_quality::code_duplicates(graph.state(), json{{"min_lines", 0}});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "Found 1 duplicate group across 3 functions (showing 1 largest):\n\n\u2014 Group 1 (2\u00D7 duplicates, "
            "~3 lines each):\n  - util (./one.py:1)\n  - util (./two.py:4)\n");
  EXPECT_EQ(*handlers_quality::code_duplicates(graph.state(), json{{"max_groups", 0}}),
            "No duplicate function bodies found (min_lines=4). Scanned 3 functions.");
}

// Files are read side by side and let go of as they are done: every row
// still lands in its group, groups and members in the rows' order, and a
// row of a file that cannot be read stays out.
TEST(Duplicates, RowsOfManyFilesKeepTheirGroupsAndOrder) {
  const std::string p = "def p(x):\n    return x + 1 + 2\n";
  const std::string q = "def q(y):\n    return y * 3 * 4\n";
  QualityGraph graph({node("./a.py::p", "p", "FUNCTION", "./a.py", 0, 1),
                      node("./b.py::q", "q", "FUNCTION", "./b.py", 0, 1),
                      node("./c.py::p", "p", "FUNCTION", "./c.py", 0, 1),
                      node("./a.py::q", "q", "FUNCTION", "./a.py", 2, 3),
                      node("./b.py::p", "p", "FUNCTION", "./b.py", 2, 3),
                      node("./gone.py::p", "p", "FUNCTION", "./gone.py", 0, 1)});
  graph.write("a.py", p + q);
  graph.write("b.py", q + p);
  graph.write("c.py", p);
  auto text = handlers_quality::code_duplicates(graph.state(), json{{"min_lines", 2}});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "Found 2 duplicate groups across 6 functions (showing 2 largest):\n\n\u2014 Group 1 (3\u00D7 duplicates, "
            "~2 lines each):\n  - p (./a.py:1)\n  - p (./b.py:3)\n  - p (./c.py:1)\n\n\u2014 Group 2 (2\u00D7 "
            "duplicates, ~2 lines each):\n  - q (./a.py:3)\n  - q (./b.py:1)\n");
}

TEST(Duplicates, Normalisation) {
  EXPECT_EQ(mcp::normalize_body_for_duplicates("Fn X() {\r\n  /* note */ Return 1; // why\n// gone\n}\n"),
            "fn x() { return 1; }");
  // Comment markers in strings are text, and Python's `//` is code: two
  // bodies that differ after one are no duplicates.
  using parser::CommentStyle;
  EXPECT_EQ(mcp::normalize_body_for_duplicates("def f(m):\n    \"\"\"For application/*+json.\"\"\"\n    return m  # why\n",
                                               CommentStyle::Python),
            "def f(m): return m");
  EXPECT_NE(mcp::normalize_body_for_duplicates("def f(a):\n    return a // 2\n", CommentStyle::Python),
            mcp::normalize_body_for_duplicates("def f(a):\n    return a // 3\n", CommentStyle::Python));
  EXPECT_EQ(mcp::normalize_body_for_duplicates("x = \"a/*b\"; y(); // z\n"), "x = \"a/*b\"; y();");
  EXPECT_EQ(mcp::normalize_body_for_duplicates("a\u00A0b \u00E0x"), "a b \u00E0x");
}

// The edges numbered from the kept tables are those a scan of the store
// numbers: a call or type use to no listed node (nothing, or a pass's
// node) dropped, one from an unlisted node kept with no source, an
// inheritance or member edge to or from an unlisted id kept by that id,
// each end on its own, in the scan's order.
TEST(DeadCode, EdgesFromTheTablesAreTheScansOwn) {
  auto edge = [](std::string source, std::string target, parser::EdgeRelation relation) {
    parser::CodeEdge made = calls(std::move(source), std::move(target));
    made.relation = relation;
    return made;
  };
  using R = parser::EdgeRelation;
  QualityGraph graph({node("a.py::f", "f", "FUNCTION", "a.py"), node("a.py::g", "g", "FUNCTION", "a.py"),
                      node("a.py::C", "C", "CLASS", "a.py"), node("a.py::C.m", "m", "METHOD", "a.py"),
                      node("a.py::v", "v", "variable", "a.py"), node("b.py::T", "T", "STRUCT", "b.py")},
                     {calls("a.py::f", "a.py::g"), calls("a.py::f", "nowhere"), calls("a.py::v", "a.py::g"),
                      calls("a.py::g", "a.py::v"), calls("a.py::g", "b.py::T"),
                      edge("a.py::C", "a.py::C.m", R::HasMethod), edge("a.py::C", "lib::Base", R::Extends),
                      edge("a.py::v", "a.py::C", R::Extends),
                      edge("a.py::f", "b.py::T", R::UsesType), edge("a.py::f", "lib::U", R::UsesType),
                      edge("a.py::C", "lib::Base", R::Implements), edge("a.py::f", "a.py", R::Imports)});
  auto tables = mcp::load_graph_tables(graph.state(), {.edges = true});
  ASSERT_TRUE(tables && *tables);
  const handlers_core::KeptDefinitions kept = handlers_core::definitions_of((*tables)->shared_nodes());
  const auto from_tables = handlers_quality::DeadCodeEdges::from_tables(**tables, kept.nodes);
  auto scanned = handlers_quality::DeadCodeEdges::read(*graph.state().backend, kept.nodes);
  ASSERT_TRUE(scanned);
  auto described = [](const handlers_quality::DeadCodeEdges& edges) {
    std::vector<std::string> out;
    for (const auto& e : edges.edges())
      out.push_back(fmt::format("{} {} {}", e.source == edges.kNoNode ? "-" : edges.id(e.source), edges.id(e.target),
                                static_cast<int>(e.relation)));
    return out;
  };
  EXPECT_EQ(described(from_tables), described(*scanned));
  EXPECT_EQ(described(from_tables).size(), 8u);
  EXPECT_TRUE(from_tables.any_call());
  for (auto relation : {handlers_quality::DeadCodeEdges::Relation::calls, handlers_quality::DeadCodeEdges::Relation::uses_type})
    EXPECT_EQ(from_tables.ends_by_node(relation), scanned->ends_by_node(relation));
}

// A call or type use ends at an id, so every node bearing it is flagged,
// the earlier of two bearers too; a relation's flags are its own.
TEST(DeadCode, EndsByNodeFlagEveryBearerOfTheEndedId) {
  using R = handlers_quality::DeadCodeEdges::Relation;
  const std::vector<backend::NodeView> nodes = {{.id = "a.c::f", .name = "f", .node_type = "FUNCTION", .file_path = "a.c"},
                                                {.id = "a.c::g", .name = "g", .node_type = "FUNCTION", .file_path = "a.c"},
                                                {.id = "a.c::f", .name = "f", .node_type = "FUNCTION", .file_path = "a.c"},
                                                {.id = "a.c::T", .name = "T", .node_type = "STRUCT", .file_path = "a.c"},
                                                {.id = "a.c::T", .name = "T", .node_type = "STRUCT", .file_path = "a.c"}};
  const std::vector<backend::EdgeRow> rows = {{"a.c::g", "a.c::f", "CALLS", 1}, {"a.c::g", "nowhere", "CALLS", 2},
                                              {"a.c::f", "a.c::T", "USES_TYPE", 0}};
  const auto edges = handlers_quality::DeadCodeEdges::from_rows(nodes, rows);
  EXPECT_EQ(edges.ends_by_node(R::calls), (std::vector<char>{1, 0, 1, 0, 0}));
  EXPECT_EQ(edges.ends_by_node(R::uses_type), (std::vector<char>{0, 0, 0, 1, 1}));
  const std::vector<backend::NodeView> once(nodes.begin(), nodes.begin() + 2);
  EXPECT_EQ(handlers_quality::DeadCodeEdges::from_rows(once, rows).ends_by_node(R::calls), (std::vector<char>{1, 0}));
}

TEST(DeadCode, WarningLinesFromOneAndFrameworkFiles) {
  QualityGraph graph({node("a", "unused", "FUNCTION", "src/a.py", 4, 9), node("b", "caller", "FUNCTION", "src/a.py", 0, 2),
                      node("c", "Exported", "CLASS", "src/a.py", 10, 12), node("r", "handler", "FUNCTION", "src/r.py", 1, 1),
                      node("i", "os", "IMPORT", "src/a.py"),
                      // The analysis passes' nodes are never called and never listed.
                      node("v", "allow_nan", "variable", "src/a.py", 5, 5),
                      node("p", "obj", "parameter", "src/a.py", 4, 4),
                      node("k", "if", "block", "src/a.py", 6, 8), node("t", "users", "table", "src/a.py", 7, 7)},
                     {calls("b", "a")});
  graph.write("src/r.py", "@app.route('/')\ndef handler(): pass\n");
  auto text = handlers_quality::code_dead(graph.state(), json::object());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "> **Low confidence** \u2014 the call graph has 0 cross-file edges, so every function used only from another "
            "file is falsely listed below. Cross-file resolution likely hasn't completed, or multiple repos share one "
            "project root. Verify `Cross-file call resolution: N edges created` (N > 0) in the daemon log and index "
            "one repo per project root before trusting these results.\n\n"
            "## Potentially Dead Code (1 of 2 items)\n\nFunctions with no callers (may be entry points or unused):\n\n"
            "**src/a.py**\n  \u2022 FUNCTION `caller` (line 1)\n\n"
            "\n---\n## Framework Callbacks \u2014 not counted as dead (1 items)\nThese have no in-project callers but "
            "match framework decorator/registration patterns.\n\n**src/r.py**\n  \u2022 FUNCTION `handler` (line 2) "
            "[framework callback \u2014 may not be dead]\n\n\n**Tip:** Use `code_callers(name)` to verify no external "
            "callers exist.");
  auto with_exports = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}, {"limit", 0}});
  ASSERT_TRUE(with_exports);
  EXPECT_NE(with_exports->find("(0 of 3 items, truncated \u2014 pass `limit` to see more)"), std::string::npos)
      << *with_exports;
  EXPECT_NE(with_exports->find("\u2026 and 2 more\n"), std::string::npos) << *with_exports;
  EXPECT_EQ(with_exports->find("None found."), std::string::npos) << *with_exports;
}

// `limit` cuts the dead list, not the candidates before they are judged: the
// first candidates of a real project are mostly callbacks and values, and
// the dead function after them was never shown ("None found").
TEST(DeadCode, TheLimitCutsTheDeadListNotTheCandidates) {
  QualityGraph graph({node("r", "handler", "FUNCTION", "src/a.py", 1, 1),
                      node("s", "other_handler", "FUNCTION", "src/a.py", 3, 3),
                      node("d", "forgotten", "FUNCTION", "src/b.py", 0, 1)});
  graph.write("src/a.py", "@app.route('/')\ndef handler(): pass\n@app.route('/x')\ndef other_handler(): pass\n");
  graph.write("src/b.py", "def forgotten():\n    pass\n");
  auto text = handlers_quality::code_dead(graph.state(), json{{"limit", 1}});
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("## Potentially Dead Code (1 of 3 items)\n"), std::string::npos) << *text;
  EXPECT_NE(text->find("**src/b.py**\n  \u2022 FUNCTION `forgotten` (line 1)\n"), std::string::npos) << *text;
  EXPECT_NE(text->find("not counted as dead (2 items)"), std::string::npos) << *text;
  EXPECT_NE(text->find("\u2026 and 1 more\n"), std::string::npos) << *text;
}

// A definition a decorator registers (parso's `@ErrorFinder.register_rule(..)`
// rule classes, a single-dispatch overload, an exit hook) runs from the
// table it lands in: no call of its name exists, yet it is no dead code.
// A decorator that only wraps leaves its function judged as before.
TEST(DeadCode, DefinitionsARegisteringDecoratorKeepsAreCallbacks) {
  QualityGraph graph({node("r", "_BreakOutsideLoop", "CLASS", "src/rules.py", 1, 2),
                      node("d", "_", "FUNCTION", "src/rules.py", 4, 5),
                      node("e", "cleanup", "FUNCTION", "src/rules.py", 7, 8),
                      node("w", "cached", "FUNCTION", "src/rules.py", 10, 11),
                      node("u", "unhooked", "FUNCTION", "src/rules.py", 13, 14)});
  graph.write("src/rules.py",
              "@ErrorFinder.register_rule(value='break')\nclass _BreakOutsideLoop(SyntaxRule):\n    pass\n"
              "@describe.register\ndef _(x: int):\n    pass\n"
              "@atexit.register\ndef cleanup():\n    pass\n"
              "@functools.lru_cache\ndef cached():\n    pass\n"
              "@hooks.deregister\ndef unhooked():\n    pass\n");
  auto text = handlers_quality::code_dead(graph.state(), json::object());
  ASSERT_TRUE(text) << text.error();
  const std::string dead = text->substr(0, text->find("\n---\n"));
  for (const char* kept : {"CLASS `_BreakOutsideLoop` (line 2) [framework callback", "FUNCTION `_` (line 5) [framework callback",
                           "FUNCTION `cleanup` (line 8) [framework callback"})
    EXPECT_NE(text->find(kept), std::string::npos) << kept << "\n" << *text;
  EXPECT_NE(dead.find("FUNCTION `cached` (line 11)"), std::string::npos) << *text;
  EXPECT_NE(dead.find("FUNCTION `unhooked` (line 14)"), std::string::npos) << *text;
}

// The framework class is the definition's own, not its file's: a file
// with a @property keeps its unused helper dead. A function passed by name
// runs though nothing calls it; an exported one is an entry point.
TEST(DeadCode, CallbacksValuesAndExportsAreTheirOwn) {
  QualityGraph graph({node("f1", "./web/util.py", "FILE", "./web/util.py"), node("f2", "./web/app.js", "FILE", "./web/app.js"),
                      node("f3", "./drv/dev.c", "FILE", "./drv/dev.c"),
                      node("f4", "./drv/kbd.c", "FILE", "./drv/kbd.c"),
                      node("p", "size", "METHOD", "./web/util.py", 2, 3), node("u", "forgotten", "FUNCTION", "./web/util.py", 5, 6),
                      node("c", "chr2entity", "FUNCTION", "./web/util.py", 8, 9),
                      node("m", "escape", "FUNCTION", "./web/util.py", 11, 12),
                      node("x", "createApplication", "FUNCTION", "./web/app.js", 0, 2),
                      node("h", "onClick", "FUNCTION", "./web/app.js", 3, 4),
                      node("d", "dev_open", "FUNCTION", "./drv/dev.c", 0, 2),
                      node("s", "set_clean", "FUNCTION", "./drv/dev.c", 4, 6),
                      node("l", "dev_label", "FUNCTION", "./drv/dev.c", 7, 9),
                      node("v", "deflate_stored", "FUNCTION", "./drv/dev.c", 17, 19),
                      node("k", "kbd_mode_bit", "FUNCTION", "./drv/kbd.c", 0, 2),
                      node("w", "write_lock_cmd", "FUNCTION", "./drv/kbd.c", 3, 5),
                      node("t", "macro_named", "FUNCTION", "./drv/kbd.c", 6, 8),
                      node("q", "__se_sys_acct", "FUNCTION", "./drv/kbd.c", 15, 18),
                      // The record of a class's base is no definition.
                      node("b", "Box::extends::Base", "TYPE", "./web/util.py", 0, 0),
                      // A type stub's declaration never runs, so it is never dead.
                      node("f5", "./web/util.pyi", "FILE", "./web/util.pyi"),
                      node("z", "stub_only", "FUNCTION", "./web/util.pyi", 0, 0)},
                     {});
  graph.write("web/util.py",
              "class Box:\n    @property\n    def size(self):\n        return 1\n\ndef forgotten():\n    return 2\n\n"
              "def chr2entity(m):\n    return m\n\ndef escape(s):\n    return re.sub(PAT, chr2entity, s)\n");
  graph.write("web/util.pyi", "def stub_only() -> int: ...\n");
  graph.write("web/app.js",
              "function createApplication() {\n  return {};\n}\nfunction onClick() {\n}\n"
              "button.addEventListener('click', onClick);\nmodule.exports = createApplication;\n");
  // A C function picked by a conditional (drivers/md/dm-cache-metadata.c's
  // `mutator = clean ? set_clean : clear_clean;`) is a value too; a label
  // is none, nor is a name in a block comment; a table row after its
  // comment (lib/zlib_deflate/deflate.c's `/* 0 */ {0, 0, 0, 0,
  // deflate_stored},`) names its values all the same.
  graph.write("drv/dev.c", "static int dev_open(void) {\n  return 0;\n}\nstatic struct ops o = { .open = dev_open };\n"
                           "static int set_clean(int f) {\n  return f;\n}\nstatic int dev_label(int f) {\n  return f;\n}\n"
                           "int pick(int c) {\n  mutator m = c ? set_clean : clear_clean;\n  dev_label:\n  return m(c);\n}\n"
                           "/* dev_label is named in a comment */\n"
                           "static int deflate_stored(int f) {\n  return f;\n}\n"
                           "static const config table[] = {\n/* 0 */ {0, deflate_stored},\n/* 1 dev_label */ {0},\n};\n");
  // A function a macro's body calls runs wherever the macro is used
  // (drivers/tty/vt/vt.c's `#define is_kbd(vc, x) vt_get_kbd_mode_bit(...)`),
  // over continued lines too; the macro's own name is no use.
  graph.write("drv/kbd.c", "int kbd_mode_bit(int x) {\n  return x;\n}\nint write_lock_cmd(int c) {\n  return c;\n}\n"
                           "int macro_named(int c) {\n  return c;\n}\n#define is_kbd(x)\tkbd_mode_bit(x)\n"
                           "#define WRITE_LOCK(cmd) \\\n\tdo { \\\n\t\tif (!write_lock_cmd(cmd)) return; \\\n\t} while (0)\n"
                           "#define macro_named(c) (c)\n"
                           // Only the build's generated syscall table calls a system call.
                           "SYSCALL_DEFINE1(acct, const char __user *, name)\n{\n  return 0;\n}\n");
  auto text = handlers_quality::code_dead(graph.state(), json::object());
  ASSERT_TRUE(text) << text.error();
  const std::string& t = *text;
  const auto dead_end = t.find("\n---\n");
  const std::string dead = t.substr(0, dead_end);
  EXPECT_NE(dead.find("FUNCTION `forgotten` (line 6)"), std::string::npos) << t;
  EXPECT_NE(dead.find("FUNCTION `dev_label` (line 8)"), std::string::npos) << t;
  EXPECT_NE(dead.find("FUNCTION `macro_named` (line 7)"), std::string::npos) << t;
  for (const char* name : {"`size`", "`chr2entity`", "`onClick`", "`dev_open`", "`createApplication`", "`set_clean`",
                           "`kbd_mode_bit`", "`write_lock_cmd`", "`deflate_stored`", "`__se_sys_acct`"})
    EXPECT_EQ(dead.find(name), std::string::npos) << name << "\n" << t;
  EXPECT_NE(t.find("METHOD `size` (line 3) [framework callback"), std::string::npos) << t;
  EXPECT_NE(t.find("FUNCTION `onClick` (line 4) [framework callback"), std::string::npos) << t;
  EXPECT_NE(t.find("FUNCTION `chr2entity` (line 9) [used as a value]"), std::string::npos) << t;
  EXPECT_NE(t.find("FUNCTION `dev_open` (line 1) [used as a value]"), std::string::npos) << t;
  EXPECT_NE(t.find("FUNCTION `deflate_stored` (line 18) [used as a value]"), std::string::npos) << t;
  EXPECT_NE(t.find("system call, which the generated syscall table calls"), std::string::npos) << t;
  EXPECT_EQ(t.find("createApplication"), std::string::npos) << t;
  EXPECT_EQ(t.find("::extends::"), std::string::npos) << t;
  auto all = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(all);
  EXPECT_NE(all->find("`createApplication`"), std::string::npos) << *all;
  EXPECT_EQ(all->find("stub_only"), std::string::npos) << *all;
}

// Files parsed, stored and resolved as the index run does.
void index_files(QualityGraph& graph, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [path, source] : files) {
    graph.write(path.substr(2), source);
    auto parsed = parser::parse_source_file(path, source);
    ASSERT_TRUE(parsed) << path;
    ASSERT_TRUE(graph.store().put_graph(graph::build_file_graph(*parsed)));
  }
  ASSERT_TRUE(graph.store().resolve_calls());
}

// C++ files parsed and resolved as the index run does: what runs through a
// call of its name (an override of a called method, the other overloads of
// a called name, an explicit specialisation of a template the code uses)
// is listed apart, never as dead; what nothing reaches stays dead beside it.
TEST(DeadCode, OverridesOverloadsAndSpecialisationsOfUsedNames) {
  QualityGraph graph;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"./src/reader.cpp",
       "class Reader {\n public:\n  virtual int read() = 0;\n};\n"
       "class FileReader : public Reader {\n public:\n  int read() override { return 1; }\n"
       "  int unused_method() { return 5; }\n};\n"
       "class NetReader final : public Reader {\n public:\n  int read() final { return 2; }\n};\n"},
      {"./src/use.cpp", "int use(Reader& r) { return r.read() + make_folders(\"a\", 1) + size_of(); }\n"},
      {"./src/folders.cpp",
       "bool make_folders(const char* path) { return true; }\n"
       "bool make_folders(const char* path, int mode) { return mode > 0; }\n"
       "int forgotten_helper() { return 3; }\n"},
      {"./src/schema.cpp",
       "template <typename T> struct Schema;\n"
       "template <> struct Schema<int> {\n  static int size() { return 4; }\n};\n"
       "template <typename T> struct Unused;\n"
       "template <> struct Unused<int> {\n  static int size() { return 4; }\n};\n"
       "int size_of() { return Schema<int>::size(); }\n"
       "template <typename T> struct Codec;\n"
       "template <> struct Codec<char> {\n  static int width() { return 1; }\n};\n"},
      // A template used only in another file than its own: the files are
      // searched side by side, and each file's finds count.
      {"./src/codec_use.cpp", "int width_of() { return Codec<char>::width(); }\n"},
      // A trait named only in the head of another template's partial
      // specialisation: that head uses it.
      {"./src/traits.hpp",
       "template <typename T, typename = void>\nstruct is_sized : std::false_type {};\n"
       "template <typename T>\nstruct is_sized<T, std::void_t<decltype(T::size())>> : std::true_type {};\n"
       "template <typename T, typename = void>\nstruct Printer;\n"
       "template <typename T>\nstruct Printer<T, std::enable_if_t<is_sized<T>::value>> {\n  int print();\n};\n"},
  };
  index_files(graph, files);
  auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(text) << text.error();
  const std::string& t = *text;
  const std::string dead = t.substr(0, t.find("\n---\n"));
  // Unused<int>::size shares a name with the called Schema<int>::size, but
  // not a class: no overload of it.
  for (const char* name : {"`forgotten_helper`", "`unused_method`", "`Unused<int>`", "`size` (line 7)"})
    EXPECT_NE(dead.find(name), std::string::npos) << name << "\n" << t;
  for (const char* name : {"`read`", "`make_folders`", "`Schema<int>`", "`is_sized<"})
    EXPECT_EQ(dead.find(name), std::string::npos) << name << "\n" << t;
  EXPECT_NE(t.find("## Reached through a called name"), std::string::npos) << t;
  EXPECT_NE(t.find("[overload of a called name]"), std::string::npos) << t;
  EXPECT_NE(t.find("`Schema<int>` (line 2) [specialisation of a used template]"), std::string::npos) << t;
  EXPECT_NE(t.find("`Codec<char>` (line 11) [specialisation of a used template]"), std::string::npos) << t;
  EXPECT_NE(t.find("`read` (line 7) [overrides a called method]"), std::string::npos) << t;
}

// Without an override marker (Python), a method overrides what a base of
// its class defines: Fast.run runs when Base.run is called. Two classes
// that only share a base lacking the method are no such family: Square.area
// stays dead beside the called Circle.area.
TEST(DeadCode, PythonOverridesNeedABaseDefiningTheMethod) {
  auto edge = [](std::string source, std::string target, parser::EdgeRelation relation) {
    parser::CodeEdge e = calls(std::move(source), std::move(target));
    e.relation = relation;
    return e;
  };
  using parser::EdgeRelation;
  QualityGraph graph({node("base", "Base", "CLASS", "./shapes.py", 0, 2), node("base.run", "run", "METHOD", "./shapes.py", 1, 2),
                      node("fast", "Fast", "CLASS", "./shapes.py", 4, 6), node("fast.run", "run", "METHOD", "./shapes.py", 5, 6),
                      node("shape", "Shape", "CLASS", "./shapes.py", 8, 9),
                      node("circle", "Circle", "CLASS", "./shapes.py", 11, 13),
                      node("circle.area", "area", "METHOD", "./shapes.py", 12, 13),
                      node("square", "Square", "CLASS", "./shapes.py", 15, 17),
                      node("square.area", "area", "METHOD", "./shapes.py", 16, 17),
                      node("plain", "Plain", "CLASS", "./shapes.py", 19, 21),
                      node("plain.describe", "describe", "METHOD", "./shapes.py", 20, 21),
                      node("fancy", "Fancy", "CLASS", "./shapes.py", 23, 25),
                      node("fancy.describe", "describe", "METHOD", "./shapes.py", 24, 25),
                      node("go", "go", "FUNCTION", "./use.py", 0, 1)},
                     {edge("base", "base.run", EdgeRelation::HasMethod), edge("fast", "fast.run", EdgeRelation::HasMethod),
                      edge("circle", "circle.area", EdgeRelation::HasMethod),
                      edge("square", "square.area", EdgeRelation::HasMethod),
                      edge("plain", "plain.describe", EdgeRelation::HasMethod),
                      edge("fancy", "fancy.describe", EdgeRelation::HasMethod), edge("fancy", "plain", EdgeRelation::Extends),
                      calls("go", "plain"), calls("go", "fancy"),
                      edge("fast", "base", EdgeRelation::Extends), edge("circle", "shape", EdgeRelation::Extends),
                      edge("square", "shape", EdgeRelation::Extends), calls("go", "base.run"), calls("go", "circle.area"),
                      calls("go", "fast"), calls("go", "square"), calls("go", "go")});
  auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(text) << text.error();
  const std::string& t = *text;
  const std::string dead = t.substr(0, t.find("\n---\n"));
  EXPECT_NE(dead.find("METHOD `area` (line 17)"), std::string::npos) << t;
  EXPECT_EQ(dead.find("`run`"), std::string::npos) << t;
  EXPECT_NE(t.find("METHOD `run` (line 6) [overrides a called method]"), std::string::npos) << t;
  // Nothing calls describe: the heir's stays dead, the base's is the
  // family's interface, which a class below overrides.
  EXPECT_NE(dead.find("METHOD `describe` (line 25)"), std::string::npos) << t;
  EXPECT_NE(t.find("METHOD `describe` (line 21) [overridden by a method of a class below]"), std::string::npos) << t;
}

// Python runs a special method for an operator, a built-in or a statement,
// and a method called on an object the graph cannot type runs by its name:
// both are listed apart. A method named only in a comment, in a definition
// or as a bare call stays dead, as do a special-looking class name and a
// method of a built-in type's name (`options.setdefault()` is a dict's).
TEST(DeadCode, PythonSpecialMethodsAndCallsOnUntypedObjectsAreReached) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./crypto/backend.py",
                       "class Backend:\n    def __eq__(self, other):\n        return True\n\n"
                       "    def __hash__(self):\n        return 1\n\n"
                       "    def create_hmac_ctx(self, key):\n        return key\n\n"
                       "    def load_public(self, data):\n        return data\n\n"
                       "    def forgotten(self):\n        return 2\n\n"
                       "    def commented(self):\n        return 3\n\n"
                       "    def bare(self):\n        return 4\n\n"
                       "    def setdefault(self, key):\n        return 5\n\n"
                       "class __Odd__:\n    pass\n"},
                      {"./crypto/hmac.py",
                       "def make(backend, key):\n    # backend.commented() once ran here\n"
                       "    ctx = backend.create_hmac_ctx(key)\n    options.setdefault(key)\n"
                       "    return kformat.load_public (ctx), bare(key)\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(text) << text.error();
  const std::string& t = *text;
  const std::string dead = t.substr(0, t.find("\n---\n"));
  for (const char* name : {"`forgotten`", "`commented`", "`bare`", "`setdefault`", "`__Odd__`"})
    EXPECT_NE(dead.find(name), std::string::npos) << name << "\n" << t;
  for (const char* name : {"`__eq__`", "`__hash__`", "`create_hmac_ctx`", "`load_public`"})
    EXPECT_EQ(dead.find(name), std::string::npos) << name << "\n" << t;
  EXPECT_NE(t.find("METHOD `__hash__` (line 5) [special method the language runs]"), std::string::npos) << t;
  EXPECT_NE(t.find("METHOD `load_public` (line 11) [called by name on an object of unknown class]"),
            std::string::npos)
      << t;
}

// The test runner calls unittest's and pytest's fixtures by name: in a
// test file, or on a TestCase heir anywhere. A helper of a test file that
// nothing calls, and a `setUp` of a plain class outside the tests, stay dead.
TEST(DeadCode, PythonTestFixturesAreReached) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./pkg/tests/test_codec.py",
                       "import unittest\n\nclass CodecTest(unittest.TestCase):\n    def setUp(self):\n        self.x = 1\n\n"
                       "    def tearDown(self):\n        self.x = 0\n\n    def test_round_trip(self):\n        pass\n\n"
                       "def setUpModule():\n    pass\n\ndef leftover():\n    return 1\n"},
                      {"./pkg/support.py",
                       "import unittest\n\nclass Base(unittest.TestCase):\n    def setUpClass(cls):\n        pass\n\n"
                       "class Plain:\n    def setUp(self):\n        pass\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(text) << text.error();
  const std::string& t = *text;
  const std::string dead = t.substr(0, t.find("\n---\n"));
  for (const char* name : {"`leftover`", "METHOD `setUp` (line 8)"})
    EXPECT_NE(dead.find(name), std::string::npos) << name << "\n" << t;
  for (const char* line : {"METHOD `setUp` (line 4) [fixture the test runner calls]",
                           "METHOD `tearDown` (line 7) [fixture the test runner calls]",
                           "FUNCTION `setUpModule` (line 13) [fixture the test runner calls]",
                           "METHOD `setUpClass` (line 4) [fixture the test runner calls]"})
    EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
}

// Rust runs a library trait's methods itself (`clone`, `drop`, `fmt` of a
// `{}`), a project trait's method runs when its name is called, and the
// test harness runs `#[test]` functions; an inherent method nothing calls,
// or a project trait's method whose name nothing calls, is still dead.
TEST(DeadCode, RustTraitImplsAndTestsAreReached) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./src/lib.rs",
                       "pub trait Shape {\n    fn area(&self) -> u32;\n    fn corners(&self) -> u32;\n}\n"
                       "pub struct Square;\n"
                       "impl Clone for Square {\n    fn clone(&self) -> Self { Square }\n}\n"
                       "impl std::fmt::Display for Square {\n"
                       "    fn fmt(&self, f: &mut std::fmt::Formatter) -> std::fmt::Result { Ok(()) }\n}\n"
                       "impl Shape for Square {\n    fn area(&self) -> u32 { 4 }\n    fn corners(&self) -> u32 { 4 }\n}\n"
                       "impl Square {\n    fn forgotten(&self) {}\n}\n"
                       "pub fn measure(s: &dyn Shape) -> u32 { s.area() }\n"
                       "#[test]\n#[ignore]\nfn checks() {}\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(text) << text.error();
  const std::string& t = *text;
  const std::string dead = t.substr(0, t.find("\n---\n"));
  for (const char* name : {"`forgotten`", "`corners`"}) EXPECT_NE(dead.find(name), std::string::npos) << name << "\n" << t;
  for (const char* name : {"`clone`", "`fmt`", "`area`", "`checks`"})
    EXPECT_EQ(dead.find(name), std::string::npos) << name << "\n" << t;
  EXPECT_NE(t.find("METHOD `clone` (line 7) [implements a library trait, which the language runs]"), std::string::npos)
      << t;
}

// With a path, the files under it are read up front and any other a
// verdict asks about as it is asked: a method under the path implementing
// a `pub` trait declared outside it is judged as the whole answer judges
// it, and the path's part of the list is the whole list's.
TEST(DeadCode, APathJudgesWithFactsOfFilesOutsideIt) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./src/shapes/visit.rs", "pub trait Visit {\n    fn visit(&self);\n}\n"},
                      {"./src/impls/map.rs",
                       "pub struct Map;\nimpl Visit for Map {\n    fn visit(&self) {}\n}\n"
                       "impl Map {\n    fn forgotten(&self) {}\n}\n"}});
  auto whole = handlers_quality::code_dead(graph.state(), json::object());
  auto narrowed = handlers_quality::code_dead(graph.state(), json{{"path", "src/impls"}});
  ASSERT_TRUE(whole && narrowed) << (whole ? narrowed.error() : whole.error());
  const std::string listed = "**./src/impls/map.rs**\n  \u2022 METHOD `forgotten` (line 6)\n";
  EXPECT_NE(whole->find(listed), std::string::npos) << *whole;
  EXPECT_NE(narrowed->find(listed), std::string::npos) << *narrowed;
  for (const std::string* text : {&*whole, &*narrowed})
    EXPECT_EQ(text->find("`visit`"), std::string::npos) << *text;
  EXPECT_EQ(narrowed->find("visit.rs"), std::string::npos) << *narrowed;
}

// A path out of the project keeps no entry: answered, the empty listing
// said "No potentially dead code found" of a project full of it. It is
// refused; the project's own absolute path is its relative one.
TEST(DeadCode, APathOutsideTheProjectIsRefusedAndAnAbsoluteOneInsideIsRelative) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./src/impls/map.rs", "pub struct Map;\nimpl Map {\n    fn forgotten(&self) {}\n}\n"}});
  const std::string root = graph.state().root.string();
  for (const std::string& outside : {std::string("/etc"), std::string("../"), std::string("src/../../x"), root + "/../"})
    for (auto* tool : {&handlers_quality::code_dead, &handlers_quality::code_cycles}) {
      auto refused = (*tool)(graph.state(), json{{"path", outside}});
      ASSERT_FALSE(refused) << outside << ": " << *refused;
      EXPECT_TRUE(refused.error().starts_with("Path '" + outside + "' is outside the project ")) << refused.error();
    }
  auto relative = handlers_quality::code_dead(graph.state(), json{{"path", "src/impls"}});
  auto absolute = handlers_quality::code_dead(graph.state(), json{{"path", root + "/src/impls"}});
  ASSERT_TRUE(relative && absolute) << (relative ? absolute.error() : relative.error());
  EXPECT_NE(relative->find("`forgotten`"), std::string::npos) << *relative;
  EXPECT_EQ(*absolute, *relative);
}

// A crate's `pub` items are its interface, used by other crates, as a
// module's exported names are: not listed unless exports are asked for,
// like the methods of a `pub` trait, declared or implemented. What is the
// crate's own (`pub(crate)`, no `pub`) stays listed, and a private trait's
// declaration of a method runs as its implementations do when the name is
// called.
TEST(DeadCode, RustPublicItemsAreTheCratesInterface) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./src/lib.rs",
                       "trait Entries {\n    fn into_entries(self) -> Vec<u8>;\n    fn unused_entry(&self);\n}\n"
                       "pub trait Visit {\n    fn visit(&self);\n}\n"
                       "pub struct Map;\n"
                       "impl Entries for Map {\n    fn into_entries(self) -> Vec<u8> { Vec::new() }\n"
                       "    fn unused_entry(&self) {}\n}\n"
                       "impl Visit for Map {\n    fn visit(&self) {}\n}\n"
                       "impl Map {\n    pub fn get_full_mut(&mut self) {}\n    pub(crate) fn swap_indices(&mut self) {}\n"
                       "    fn forgotten(&self) {}\n}\n"
                       "pub fn drain(m: Map) -> Vec<u8> { m.into_entries() }\n"
                       "fn helper() {}\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json::object());
  ASSERT_TRUE(text) << text.error();
  const std::string& t = *text;
  const std::string dead = t.substr(0, t.find("\n---\n"));
  for (const char* name : {"`swap_indices`", "`forgotten`", "`helper`", "`unused_entry`"})
    EXPECT_NE(dead.find(name), std::string::npos) << name << "\n" << t;
  for (const char* name : {"`get_full_mut`", "`drain`", "`visit`", "`into_entries`", "`Map`"})
    EXPECT_EQ(dead.find(name), std::string::npos) << name << "\n" << t;
  EXPECT_NE(t.find("METHOD `into_entries` (line 2) [declares a trait method of a called name]"), std::string::npos)
      << t;
  auto all = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(all) << all.error();
  EXPECT_NE(all->substr(0, all->find("\n---\n")).find("`get_full_mut`"), std::string::npos) << *all;
}

// A public member of a class the package's entry exports (through any
// chain of re-exports) is the package's interface: its users import the
// class. Members the class keeps to itself, and every member of a class no
// entry hands out (exported from its own file for the package's own use),
// are still judged.
TEST(DeadCode, PublicMembersOfExportedClassesAreThePackagesInterface) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./src/index.ts", "export * from './trees/index.js';\nexport { List } from '../lib/list.js';\n"},
                      {"./src/trees/index.ts", "export * from './tree';\n"},
                      {"./src/trees/tree.ts",
                       "export abstract class Base {\n  walk(): number { return 1; }\n}\n"
                       "export class Tree extends Base {\n  constructor(private size: number) { super(); }\n"
                       "  static of(n: number): Tree { return new Tree(n); }\n  get depth(): number { return 0; }\n"
                       "  insert(key: string): void {}\n  private rebalance(): void {}\n"
                       "  protected rotate(): void {}\n  #forget(): void {}\n}\n"
                       "class Hidden {\n  shown(): void {}\n}\n"},
                      {"./src/util/cache.ts", "export class Cache {\n  evict(): void {}\n}\n"},
                      {"./lib/list.js", "export class List {\n  push(x) { return x; }\n}\n"
                                        "export class Queue {\n  take() { return 1; }\n}\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json::object());
  ASSERT_TRUE(text) << text.error();
  const std::string dead = text->substr(0, text->find("\n---\n"));
  for (const char* name : {"`rebalance`", "`rotate`", "`#forget`", "`shown`", "`evict`", "`take`"})
    EXPECT_NE(dead.find(name), std::string::npos) << name << "\n" << *text;
  for (const char* name : {"`walk`", "`constructor`", "`of`", "`depth`", "`insert`", "`push`", "`Base`"})
    EXPECT_EQ(dead.find(name), std::string::npos) << name << "\n" << *text;
  auto all = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(all) << all.error();
  EXPECT_NE(all->substr(0, all->find("\n---\n")).find("`insert`"), std::string::npos) << *all;
}

// An assignment of a property runs its setter (a compound one reads the
// property too); a comparison does not, nor does an assignment in a
// comment.
TEST(DeadCode, SettersOfAssignedPropertiesRun) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./src/box.ts",
                       "class Box {\n  private w = 0;\n  set width(v: number) { this.w = v; }\n"
                       "  set scale(v: number) {}\n  set height(v: number) {}\n  set depth(v: number) {}\n}\n"
                       "export function use(b: Box): boolean {\n  b.width = 3;\n  b.scale *= 2;\n"
                       "  // b.depth = 1;\n  return b.height == 1 || b.height >= 2;\n}\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json::object());
  ASSERT_TRUE(text) << text.error();
  const std::string dead = text->substr(0, text->find("\n---\n"));
  EXPECT_NE(dead.find("`depth` (line 6)"), std::string::npos) << *text;
  EXPECT_EQ(dead.find("`scale`"), std::string::npos) << *text;
  const std::string reason = " [setter the project runs by assigning the property]";
  EXPECT_NE(text->find("`width` (line 3)" + reason), std::string::npos) << *text;
  EXPECT_EQ(text->find("`height` (line 5)" + reason), std::string::npos) << *text;
}

// A call through a Go interface is linked to one of the methods that
// satisfy it by name; the others run as well. A file with a build
// constraint holds the definition another build compiles instead of the
// called one. A method nothing calls by name, or one whose type does not
// satisfy the interface, is still dead.
TEST(DeadCode, GoInterfaceMethodsAndBuildAlternativesAreReached) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./srv/write.go",
                       "package srv\n\n"
                       "type framer interface {\n\tstays(n int) bool\n\twrite() error\n}\n\n"
                       "type ping struct{}\n\nfunc (ping) stays(n int) bool { return true }\n\n"
                       "func (ping) write() error { return nil }\n\n"
                       "type data struct{}\n\nfunc (d *data) stays(n int) bool { return n > 0 }\n\n"
                       "func (d *data) write() error { return nil }\n\n"
                       "func (d *data) forgotten() {}\n\n"
                       "type loner struct{}\n\nfunc (loner) stays(n int) bool { return false }\n\n"
                       "func send(f framer) bool {\n\t_ = f.write()\n\treturn f.stays(1) && dial() != nil\n}\n"},
                      {"./srv/dial.go", "package srv\n\nfunc dial() error { return nil }\n"},
                      {"./srv/dial_js.go", "//go:build js && wasm\n\npackage srv\n\nfunc dial() error { return nil }\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json::object());
  ASSERT_TRUE(text) << text.error();
  const std::string& t = *text;
  const std::string dead = t.substr(0, t.find("\n---\n"));
  // (The loner's `stays` satisfies no interface of the project.)
  for (const char* entry : {"METHOD `forgotten` (line 20)", "METHOD `stays` (line 24)"})
    EXPECT_NE(dead.find(entry), std::string::npos) << entry << "\n" << t;
  EXPECT_EQ(dead.find("`dial`"), std::string::npos) << t;
  EXPECT_NE(t.find("FUNCTION `dial` (line 5) [alternative to a called definition of its name in another build's file]"),
            std::string::npos)
      << t;
  // Of ping's and data's `stays`, the graph links the call to one; the
  // other is reached through the interface.
  EXPECT_NE(t.find("[implements an interface method of a called name]"), std::string::npos) << t;
  for (const char* entry : {"`stays` (line 10)", "`stays` (line 16)"})
    EXPECT_EQ(dead.find(entry), std::string::npos) << entry << "\n" << t;
}

// PHP and Ruby run some methods themselves: `new` the constructor
// (`__construct`, `initialize`), a call of the object `__invoke`, an
// operator its method (`[]=`, `<<`). A method of another name nothing
// calls is dead.
TEST(DeadCode, MethodsPhpAndRubyRunThemselvesAreReached) {
  struct Case {
    const char* file;
    const char* text;
    std::vector<const char*> run;
  };
  const Case cases[] = {
      {"./src/Processor.php",
       "<?php\nnamespace App;\n\nclass Processor\n{\n"
       "    public function __construct(private int $n) {}\n\n"
       "    public function __invoke(array $record): array { return $record; }\n\n"
       "    public function __toString(): string { return 'p'; }\n\n"
       "    public function forgotten(): void {}\n}\n",
       {"__construct", "__invoke", "__toString"}},
      {"./lib/header.rb",
       "class Header\n  def initialize(fields)\n    @fields = fields\n  end\n\n"
       "  def []=(key, value)\n    @fields[key] = value\n  end\n\n"
       "  def <<(line)\n    @fields[line] = true\n  end\n\n"
       "  def to_s\n    @fields.to_a.join\n  end\n\n"
       "  def forgotten\n    nil\n  end\nend\n",
       {"initialize", "[]=", "<<", "to_s"}},
      // JavaScript: JSON.stringify, coercion and for..of call these, a
      // Proxy its handler's traps.
      {"./src/box.ts",
       "class Box {\n  constructor(private v: number) {}\n"
       "  toJSON() { return this.v; }\n"
       "  [Symbol.toPrimitive]() { return this.v; }\n"
       "  *[Symbol.iterator]() { yield this.v; }\n"
       "  forgotten() { return 0; }\n}\n"
       "const traps = {\n  deleteProperty(target: object, key: string) { return true; },\n};\n"
       "new Proxy(new Box(1), traps);\n",
       {"toJSON", "[Symbol.toPrimitive]", "[Symbol.iterator]", "deleteProperty"}},
  };
  for (const Case& c : cases) {
    QualityGraph graph({}, {});
    index_files(graph, {{c.file, c.text}});
    auto text = handlers_quality::code_dead(graph.state(), json::object());
    ASSERT_TRUE(text) << text.error();
    const std::string& t = *text;
    const std::string dead = t.substr(0, t.find("\n---\n"));
    EXPECT_NE(dead.find("`forgotten`"), std::string::npos) << c.file << "\n" << t;
    for (const char* name : c.run) {
      EXPECT_EQ(dead.find(fmt::format("`{}`", name)), std::string::npos) << name << "\n" << t;
      EXPECT_NE(t.find(fmt::format("`{}` (line", name)), std::string::npos) << name << "\n" << t;
    }
    EXPECT_NE(t.find("[special method the language runs]"), std::string::npos) << t;
  }
}

// A Lua module is the table its file returns: the functions stored in it
// are its users', as exports are, and a metatable's `__index` runs when
// Lua looks a key up. A local helper nothing calls, or a function of a
// table the file does not return, is dead.
TEST(DeadCode, LuaModuleTablesAreExportsAndMetamethodsRun) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./pl/tablex.lua",
                       "local tablex = {}\nlocal mt = {}\n\n"
                       "local function helper(t)\n    return t\nend\n\n"
                       "function tablex.copy(t)\n    return t\nend\n\n"
                       "function mt.__index(t, k)\n    return nil\nend\n\n"
                       "return setmetatable(tablex, mt)\n"},
                      {"./pl/scratch.lua",
                       "local util = {}\n\nfunction util.unused()\n    return 1\nend\n\nprint(util)\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json::object());
  ASSERT_TRUE(text) << text.error();
  const std::string& t = *text;
  const std::string dead = t.substr(0, t.find("\n---\n"));
  for (const char* name : {"`helper`", "`util.unused`"}) EXPECT_NE(dead.find(name), std::string::npos) << name << "\n" << t;
  for (const char* name : {"`tablex.copy`", "`mt.__index`"}) EXPECT_EQ(dead.find(name), std::string::npos) << name << "\n" << t;
  EXPECT_NE(t.find("`mt.__index` (line 12) [special method the language runs]"), std::string::npos) << t;
  auto all = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(all) << all.error();
  EXPECT_NE(all->substr(0, all->find("\n---\n")).find("`tablex.copy`"), std::string::npos) << *all;
}

// An Elixir function written in clauses is one function, listed once when
// dead and never when called (its later clauses were all listed as dead).
// A clause of another arity is reached with it, and another module's
// function of the name stays its own.
TEST(DeadCode, ElixirClausesOfACalledFunctionAreReached) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./lib/list_size.ex",
                       "defmodule ListSize do\n"
                       "  def run(l), do: l |> count(0)\n"
                       "  defp count([], n), do: n\n"
                       "  defp count([_ | rest], n), do: count(rest, n + 1)\n"
                       "  defp count(_other, _n, _extra), do: 0\n"
                       "  defp unused(x) when is_list(x), do: x\n"
                       "  defp unused(_), do: nil\n"
                       "end\n\n"
                       "defmodule Other do\n"
                       "  defp count(x, _), do: x\n"
                       "end\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json::object());
  ASSERT_TRUE(text) << text.error();
  const std::string dead = text->substr(0, text->find("\n---\n"));
  for (int line : {3, 4, 5}) EXPECT_EQ(dead.find(fmt::format("`count` (line {})", line)), std::string::npos) << line << "\n" << *text;
  for (const char* entry : {"`count` (line 11)", "`unused` (line 6)"})
    EXPECT_NE(dead.find(entry), std::string::npos) << entry << "\n" << *text;
  EXPECT_EQ(dead.find("`unused` (line 7)"), std::string::npos) << *text;
}

// JUnit and TestNG run the methods their annotations mark, whatever
// other annotations come first; a helper marked `@TestOnly` is no test.
TEST(DeadCode, JavaTestRunnerAnnotationsMarkCallbacks) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./src/test/java/q/QueueTest.java",
                       "package q;\n"
                       "class QueueTest {\n"
                       "  @BeforeEach\n  void setUp() {}\n"
                       "  @Test\n  void addsOne() {}\n"
                       "  @DisplayName(\"empty\")\n  @ParameterizedTest\n  void startsEmpty(int n) {}\n"
                       "  @TestOnly\n  void fillForTests() {}\n"
                       "  private void neverUsed() {}\n"
                       "}\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json::object());
  ASSERT_TRUE(text) << text.error();
  const std::string& t = *text;
  const std::string dead = t.substr(0, t.find("\n---\n"));
  for (const char* name : {"`fillForTests`", "`neverUsed`"}) EXPECT_NE(dead.find(name), std::string::npos) << name << "\n" << t;
  for (const char* name : {"`setUp`", "`addsOne`", "`startsEmpty`"}) {
    EXPECT_EQ(dead.find(name), std::string::npos) << name << "\n" << t;
    EXPECT_NE(t.find(fmt::format("METHOD {} (line", name)), std::string::npos) << name << "\n" << t;
  }
  EXPECT_NE(t.find("## Framework Callbacks \u2014 not counted as dead (3 items)"), std::string::npos) << t;
}

// The library calls what a class inherits from outside the project: a
// method of a class with a library base may override one of its methods,
// `toString` overrides Object's, `@Override` marks an override, and the
// object streams look up `readObject`. A private helper, a static method, a
// package-private one (no library type's method is overridden by it) and a
// method of a class whose bases are all the project's (none of which
// defines the name) are still dead.
TEST(DeadCode, JavaMethodsTheLibraryCallsAreReached) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./src/q/Queue.java",
                       "package q;\n"
                       "public class Queue extends java.util.AbstractQueue<Object> implements java.io.Serializable {\n"
                       "  public int size() { return 0; }\n"
                       "  private void helper() {}\n"
                       "  static int counted() { return 1; }\n"
                       "  private void readObject(java.io.ObjectInputStream s) {}\n"
                       "  void packaged() {}\n"
                       "}\n"},
                      {"./src/q/Task.java",
                       "package q;\n"
                       "public class Task implements Base {\n"
                       "  public String toString() { return \"t\"; }\n"
                       "  @Override\n  public void close() {}\n"
                       "  public void unused() {}\n"
                       "}\n"
                       "interface Base {}\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(text) << text.error();
  const std::string& t = *text;
  const std::string dead = t.substr(0, t.find("\n---\n"));
  for (const char* name : {"`helper`", "`counted`", "`packaged`", "`unused`"})
    EXPECT_NE(dead.find(name), std::string::npos) << name << "\n" << t;
  for (const char* name : {"`size`", "`readObject`", "`toString`", "`close`"})
    EXPECT_EQ(dead.find(name), std::string::npos) << name << "\n" << t;
  EXPECT_NE(t.find("METHOD `size` (line 3) [may override a method of a base outside the project, which the library "
                   "calls]"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("METHOD `close` (line 4) [overrides a library method, which the library calls]"), std::string::npos)
      << t;
}

// A function stored into an object's event handler property where it is
// defined is called by whoever holds the object (a socket's `onopen`),
// never by its name.
// A JavaScript private member holding a function (`#setup`) is handed on
// by its `#` name: TanStack Query's focusManager passes
// `this.setEventListener(this.#setup)`.
TEST(DeadCode, PrivateMembersPassedOnAreValues) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./src/focus.ts",
                       "class FocusManager {\n  #setup: () => void;\n  constructor() {\n"
                       "    this.#setup = () => {\n      window.focus();\n    };\n  }\n"
                       "  start() {\n    listen(this.#setup);\n  }\n}\n"
                       "new FocusManager().start();\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json::object());
  ASSERT_TRUE(text) << text.error();
  const std::string& t = *text;
  EXPECT_EQ(t.substr(0, t.find("\n---\n")).find("`#setup`"), std::string::npos) << t;
  EXPECT_NE(t.find("`#setup` (line 4) [used as a value]"), std::string::npos) << t;
}

// A call through a TypeScript interface is linked to one implementation
// by name (mobx's `derivation.onBecomeStale_()` to ComputedValue's): the
// other class implementing it is reached too. A class outside the
// interface keeps its uncalled method of that name dead.
TEST(DeadCode, ImplementationsOfACalledInterfaceMethodAreReached) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./src/derivation.ts",
                       "interface IDerivation {\n  onBecomeStale(): void;\n}\n"
                       "class Computed implements IDerivation {\n  onBecomeStale() {}\n}\n"
                       "class Reaction implements IDerivation {\n  onBecomeStale() {}\n}\n"
                       "class Unrelated {\n  onBecomeStale() {}\n}\n"
                       "function propagate(d: IDerivation) {\n  d.onBecomeStale();\n}\n"
                       "propagate(new Computed());\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json::object());
  ASSERT_TRUE(text) << text.error();
  const std::string& t = *text;
  const std::string dead = t.substr(0, t.find("\n---\n"));
  EXPECT_NE(dead.find("`onBecomeStale` (line 11)"), std::string::npos) << t;
  for (const char* reached : {"`onBecomeStale` (line 5)", "`onBecomeStale` (line 8)"})
    EXPECT_EQ(dead.find(reached), std::string::npos) << reached << "\n" << t;
  EXPECT_NE(t.find("[implements an interface method of a called name]"), std::string::npos) << t;
}

TEST(DeadCode, FunctionsStoredInPropertiesAreValues) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./src/socket.ts",
                       "export class Subject {\n  connect(socket: WebSocket) {\n"
                       "    socket.onopen = (evt: Event) => {\n      this.ready = true;\n    };\n"
                       "    socket.onclose == null;\n  }\n}\n"
                       "function lonely() {\n  return 1;\n}\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(text) << text.error();
  const std::string& t = *text;
  const std::string dead = t.substr(0, t.find("\n---\n"));
  EXPECT_NE(dead.find("`lonely`"), std::string::npos) << t;
  EXPECT_EQ(dead.find("`onopen`"), std::string::npos) << t;
  EXPECT_NE(t.find("FUNCTION `onopen` (line 3) [used as a value]"), std::string::npos) << t;
}

// A call binds one of the definitions a platform test chooses between: the
// other runs on another platform. A plain redefinition replaces the earlier
// one, which stays dead.
TEST(DeadCode, PythonDefinitionsInOtherBranchesOfACalledNameAreReached) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./ctypes/util.py",
                       "import os\n"
                       "if os.name == \"nt\":\n    def find_library(name):\n        return 1\n"
                       "else:\n    # the loader's search\n    def find_library(name):\n        return 2\n\n"
                       "def redefined():\n    return 1\n\ndef redefined():\n    return 2\n\n"
                       "def main():\n    return find_library(\"c\"), redefined()\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(text) << text.error();
  const std::string& t = *text;
  const std::string dead = t.substr(0, t.find("\n---\n"));
  EXPECT_EQ(dead.find("`find_library`"), std::string::npos) << t;
  EXPECT_NE(t.find("[alternative to a called definition of its name in another branch]"), std::string::npos) << t;
  EXPECT_NE(dead.find("`redefined`"), std::string::npos) << t;
}

// A module-level definition that a failing import leaves in place runs
// where the import fails, and a plain default beside a definition nested
// in branches runs where they are not taken; the name must be used beside
// its bindings. Each file holds `pick`, which must be reached (or stay
// dead) for the reason given.
TEST(DeadCode, PythonFallbacksOfAChoiceAreReached) {
  struct Case {
    const char* source;  // ./pkg/compat.py
    const char* reason;  // "" when `pick` stays dead
  };
  const char* fallback = "[stands in for an import of its name that may fail]";
  const Case cases[] = {
      {"try:\n    from tokenize import pick\nexcept ImportError:\n    def pick(readline):\n        return 1\n\n"
       "def use(r):\n    return pick(r)\n",
       fallback},
      {"def pick(counts, items):\n    return 1\n\ntry:\n    from _collections import pick\nexcept ImportError:\n"
       "    pass\n\ndef use(a, b):\n    return pick(a, b)\n",
       fallback},
      {"try:\n    from reprlib import recursive_repr as pick\nexcept ImportError:\n    def pick(fill='...'):\n"
       "        return fill\n\nclass Chain:\n    @pick()\n    def show(self):\n        return 1\n",
       fallback},
      // Named nowhere beside its bindings: both are dead.
      {"try:\n    from tokenize import pick\nexcept ImportError:\n    def pick(readline):\n        return 1\n", ""},
      // A method is no stand-in for a module's import.
      {"try:\n    from tokenize import other\nexcept ImportError:\n    pass\n\nclass Box:\n    def pick(self):\n"
       "        return other\n",
       ""},
      {"import os\n\ndef pick():\n    return 0\n\ntry:\n    if os.name == 'nt':\n        raise ImportError\n"
       "    else:\n        from colorama import init\n\n        def pick():\n            return init()\n"
       "except ImportError:\n    pass\n\ndef use():\n    return pick()\n",
       "[alternative to a called definition of its name in another branch]"},
      // The other branch binds the name to another function, which the
      // call is linked to: the definition runs on the platform it tests.
      {"import sys\n\ndef generic(host):\n    return 0\n\nif sys.platform == 'darwin':\n    def pick(host):\n"
       "        return 1\nelse:\n    pick = generic\n\ndef use(h):\n    return pick(h)\n",
       "[alternative to another branch's assignment of its name]"},
      // Nothing calls the name: both stay dead.
      {"import sys\n\ndef generic(host):\n    return 0\n\nif sys.platform == 'darwin':\n    def pick(host):\n"
       "        return 1\nelse:\n    pick = generic\n",
       ""},
      // A local of a function in another branch binds nothing the module
      // chooses between.
      {"import sys\n\nif sys.platform == 'darwin':\n    def pick(host):\n        return 1\nelse:\n"
       "    def use(h):\n        pick = len\n        return pick(h)\n",
       ""},
  };
  for (const Case& c : cases) {
    QualityGraph graph({}, {});
    index_files(graph, {{"./pkg/compat.py", c.source}});
    auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
    ASSERT_TRUE(text) << text.error();
    const std::string dead = text->substr(0, text->find("\n---\n"));
    if (*c.reason == '\0') {
      EXPECT_NE(dead.find("`pick`"), std::string::npos) << c.source << "\n" << *text;
      continue;
    }
    EXPECT_EQ(dead.find("`pick`"), std::string::npos) << c.source << "\n" << *text;
    const std::size_t at = text->find("`pick` (line");
    ASSERT_NE(at, std::string::npos) << c.source << "\n" << *text;
    EXPECT_NE(text->substr(at, text->find('\n', at) - at).find(c.reason), std::string::npos) << c.source << "\n" << *text;
  }
}

// A `@typing.overload` stub only types the calls of the undecorated
// definition of its name: it is reached when that one is called, and dead
// with it otherwise.
TEST(DeadCode, PythonTypingOverloadStubsFollowTheirImplementation) {
  struct Case {
    const char* source;  // ./pkg/conv.py, holding `to_str`
    bool reached;
  };
  const char* stubs =
      "import typing\nimport typing as t\n\n@typing.overload\ndef to_str(x: None) -> None:\n    ...\n\n"
      "@t.overload\ndef to_str(x: bytes) -> str:\n    ...\n\ndef to_str(x):\n    return str(x)\n";
  const std::string called = std::string(stubs) + "\ndef use(x):\n    return to_str(x)\n";
  const Case cases[] = {
      {called.c_str(), true},
      {stubs, false},
      // An implementation in a class is another scope than the module's stubs.
      {"import typing\n\n@typing.overload\ndef to_str(x: None) -> None:\n    ...\n\nclass C:\n"
       "    def to_str(self, x):\n        return x\n\n    def use(self):\n        return self.to_str(1)\n",
       false},
  };
  for (const Case& c : cases) {
    QualityGraph graph({}, {});
    index_files(graph, {{"./pkg/conv.py", c.source}});
    auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
    ASSERT_TRUE(text) << text.error();
    const std::string dead = text->substr(0, text->find("\n---\n"));
    EXPECT_EQ(dead.find("FUNCTION `to_str`") == std::string::npos, c.reached) << c.source << "\n" << *text;
    EXPECT_EQ(text->find("[typing overload of a called definition of its name]") != std::string::npos, c.reached)
        << c.source << "\n" << *text;
  }
}

// A module that imports a name in one branch of a platform test and
// defines it in the other calls its own definition by the graph's links;
// the imported function runs where the test picks the import. Each case
// holds ./pkg/_compat.py beside ./pkg/_winconsole.py's `pick`.
TEST(DeadCode, PythonFunctionsImportedInABranchBesideTheImportersOwnAreReached) {
  struct Case {
    const char* compat;  // ./pkg/_compat.py
    bool reached;        // whether _winconsole's `pick` leaves the dead list
  };
  const Case cases[] = {
      {"import sys\nif sys.platform == 'win32':\n    from ._winconsole import pick\nelse:\n"
       "    def pick(f):\n        return None\n\ndef stream(f):\n    return pick(f)\n",
       true},
      {"import sys\nif sys.platform == 'win32':\n    from pkg._winconsole import pick\nelse:\n"
       "    def pick(f):\n        return None\n\ndef stream(f):\n    return pick(f)\n",
       true},
      // The branch imports the name from another module.
      {"import sys\nif sys.platform == 'win32':\n    from ._other import pick\nelse:\n"
       "    def pick(f):\n        return None\n\ndef stream(f):\n    return pick(f)\n",
       false},
      // Nothing calls the name.
      {"import sys\nif sys.platform == 'win32':\n    from ._winconsole import pick\nelse:\n"
       "    def pick(f):\n        return None\n",
       false},
      // An import inside a function binds a local, no module-level choice.
      {"def stream(f):\n    if f:\n        from ._winconsole import pick\n    return 1\n\n"
       "if f:\n    def pick(f):\n        return None\n\ndef use(f):\n    return pick(f)\n",
       false},
  };
  for (const Case& c : cases) {
    QualityGraph graph({}, {});
    index_files(graph, {{"./pkg/__init__.py", ""},
                        {"./pkg/_other.py", "def pick(f):\n    return 2\n"},
                        {"./pkg/_winconsole.py", "def pick(f):\n    return 1\n"},
                        {"./pkg/_compat.py", c.compat}});
    auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
    ASSERT_TRUE(text) << text.error();
    const std::string dead = text->substr(0, text->find("\n---\n"));
    const std::size_t file = dead.find("_winconsole.py");
    EXPECT_EQ(file == std::string::npos, c.reached) << c.compat << "\n" << *text;
    const std::size_t listed_apart = text->find("**./pkg/_winconsole.py**", dead.size());
    const std::string entry =
        listed_apart == std::string::npos ? "" : text->substr(listed_apart, text->find("\n\n", listed_apart) - listed_apart);
    EXPECT_EQ(entry.find("[imported in a branch by a module whose other branch defines its called name]") !=
                  std::string::npos,
              c.reached)
        << c.compat << "\n" << *text;
  }
}

// A class that fetches its own methods by a built name (a visitor's
// `'visit_' + kind`, a command loop's `'do_' + cmd`, an f-string) runs the
// methods of that prefix of its own and of the classes below it; methods of
// another prefix, of a class outside the family, or of a class that joins
// strings it never fetches, stay dead.
TEST(DeadCode, PythonMethodsFetchedByABuiltNameAreReached) {
  struct Case {
    const char* method;  // of ./pkg/user.py, one line
    bool reached;
  };
  const Case cases[] = {{"Printer.visit_Name", true}, {"Printer.show_Name", false}, {"Other.visit_Name", false},
                        {"Shell.do_quit", true},      {"Shell.help_quit", true},    {"Joiner.part_one", false},
                        {"Cmd.do_help", true},        {"Opener.err_404", true}};
  QualityGraph graph({}, {});
  index_files(graph, {{"./pkg/user.py",
                       "import os\n\n"
                       "class Printer(NodeVisitor):\n    def visit_Name(self, node):\n        return 1\n\n"
                       "    def show_Name(self, node):\n        return 2\n\n    def visit_(self, node):\n        return 3\n\n"
                       "class Other:\n    def visit_Name(self, node):\n        return 4\n\n"
                       "class Shell(Cmd):\n    def do_quit(self):\n        return 5\n\n    def help_quit(self):\n        return 6\n\n"
                       "class Joiner:\n    def join(self, x):\n        return 'part_' + x\n\n"
                       "    def part_one(self):\n        return getattr(self, 'size')\n\n"
                       "class NodeVisitor:\n    def visit(self, node):\n        method = 'visit_' + type(node).__name__\n"
                       "        visitor = getattr(self, method, None)\n        return visitor(node)\n\n"
                       "class Cmd:\n    def onecmd(self, cmd):\n        return getattr(self, 'do_' + cmd)()\n\n"
                       "    def do_help(self, topic):\n        return getattr(self, f'help_{topic}')()\n\n"
                       "class Opener:\n    def error(self, code):\n        name = 'err_%d' % code\n"
                       "        if hasattr(self, name):\n            return getattr(self, name)()\n\n"
                       "    def err_404(self):\n        return 7\n"}});
  // The index links each class to its base as a separate step.
  ASSERT_TRUE(graph.store().resolve_inheritance());
  auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(text) << text.error();
  const std::string dead = text->substr(0, text->find("\n---\n"));
  for (const Case& c : cases) {
    const std::string_view method = c.method;
    const std::string name(method.substr(method.find('.') + 1));
    // Each class's methods are listed under the file in row order: find the
    // one of this class by its line.
    const std::map<std::string, int> lines = {{"Printer.visit_Name", 4}, {"Printer.show_Name", 7}, {"Other.visit_Name", 14},
                                              {"Shell.do_quit", 18},      {"Shell.help_quit", 21},  {"Joiner.part_one", 28},
                                              {"Cmd.do_help", 41},        {"Opener.err_404", 50}};
    const std::string listed = "`" + name + "` (line " + std::to_string(lines.at(c.method)) + ")";
    if (!c.reached) {
      EXPECT_NE(dead.find(listed), std::string::npos) << c.method << "\n" << *text;
      continue;
    }
    EXPECT_EQ(dead.find(listed), std::string::npos) << c.method << "\n" << *text;
    EXPECT_NE(text->find(listed + " [fetched by a name its class builds]"), std::string::npos) << c.method << "\n" << *text;
  }
}

// A C file defines a function once per preprocessor branch (one per
// platform): the call links to one of them, and the others are the
// build's alternatives, not dead code; a definition outside any
// conditional, or one whose name nothing calls, still is.
TEST(DeadCode, CDefinitionsInOtherPreprocessorBranchesOfACalledNameAreReached) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./zmalloc.c",
                       "#if defined(__APPLE__)\nunsigned long rss(void) { return 1; }\n"
                       "#elif defined(__linux__)\nunsigned long rss(void) { return 2; }\n"
                       "#else\nunsigned long rss(void) { return 3; }\n#endif\n\n"
                       "#ifdef HAVE_DEFRAG\nvoid lonely(void) { }\n#endif\n\n"
                       "int unused(void) { return 0; }\n\n"
                       "int main(void) { return (int)rss(); }\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(text) << text.error();
  const std::string& t = *text;
  const std::string dead = t.substr(0, t.find("\n---\n"));
  EXPECT_EQ(dead.find("`rss`"), std::string::npos) << t;
  EXPECT_NE(t.find("[alternative to a called definition of its name in another preprocessor branch]"),
            std::string::npos)
      << t;
  EXPECT_NE(dead.find("`lonely`"), std::string::npos) << t;
  EXPECT_NE(dead.find("`unused`"), std::string::npos) << t;
}

// Nothing calls a C struct: one that a declaration names as its type is in
// use, one nothing names is dead.
TEST(DeadCode, CStructsNamedAsTypesAreUsed) {
  QualityGraph graph({}, {});
  // A struct a function names only in its locals is in use too
  // (drivers/md/dm-linear.c's `struct linear_c *lc = ti->private;`), in
  // its own file or another's.
  index_files(graph, {{"./include/t.h", "struct used_type {\n\tint a;\n};\nstruct unused_type {\n\tint b;\n};\n"
                                        "struct local_type {\n\tint c;\n};\n"},
                      {"./t.c", "#include \"include/t.h\"\nint takes(struct used_type *u) { return u->a; }\n"
                                "struct own_local {\n\tint d;\n};\n"
                                "int main(void)\n{\n\tstruct own_local *o = 0;\n\tstruct local_type l = { 0 };\n"
                                "\treturn takes(0) + l.c + o->d;\n}\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(text) << text.error();
  for (const char* used : {"`used_type`", "`local_type`", "`own_local`"})
    EXPECT_EQ(text->find(used), std::string::npos) << used << "\n" << *text;
  EXPECT_NE(text->find("STRUCT `unused_type`"), std::string::npos) << *text;
}

// A call out of a node the analysis leaves out (an analysis pass's) still
// reaches its target; with no call between two judged nodes of different
// files the list opens with the low-confidence warning, which one such
// call takes away.
TEST(DeadCode, CallsFromUnlistedNodesReachTheirTargets) {
  const std::vector<parser::CodeNode> nodes = {
      node("r1", "from_pass", "FUNCTION", "./a.c", 0, 0), node("l1", "lonely", "FUNCTION", "./a.c", 1, 1),
      node("v1", "v", "variable", "./b.c", 0, 0),
      node("m1", "caller", "FUNCTION", "./b.c", 1, 1)};
  for (bool across : {false, true}) {
    std::vector<parser::CodeEdge> edges = {calls("v1", "r1")};
    if (across) edges.push_back(calls("m1", "l1"));
    QualityGraph graph(nodes, edges);
    graph.write("a.c", "void from_pass(void) {}\nvoid lonely(void) {}\n");
    graph.write("b.c", "int v = 0;\nvoid caller(void) { lonely(); }\n");
    auto text = handlers_quality::code_dead(graph.state(), json::object());
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(text->find("`from_pass`"), std::string::npos) << *text;
    EXPECT_EQ(text->find("`lonely`") == std::string::npos, across) << *text;
    EXPECT_EQ(text->starts_with("> **Low confidence**"), !across) << *text;
  }
}

// A package's __init__.py that imports a name from one of its modules
// offers it as the package's (by a relative or absolute module, in
// parentheses, renamed, or every public name by a star); a plain module's
// import is a use, which the calls show, never an export.
TEST(DeadCode, NamesAPythonPackageReexportsAreExports) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./pkg/__init__.py",
                       "from .wait import wait_random  # noqa\nfrom pkg.retry import (\n    retry_if,\n"
                       "    retry_unless as unless,\n)\ntry:\n    from .nap import *\nexcept ImportError:\n    pass\n"},
                      {"./pkg/wait.py", "def wait_random():\n    return 1\n\ndef wait_other():\n    return 2\n"},
                      {"./pkg/retry.py",
                       "class retry_if:\n    pass\n\nclass retry_unless:\n    pass\n\nclass retry_never:\n    pass\n"},
                      {"./pkg/nap.py", "def sleep_using_event():\n    return 3\n\ndef _private():\n    return 4\n"},
                      {"./pkg/user.py", "from .wait import wait_other\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json::object());
  ASSERT_TRUE(text) << text.error();
  for (const char* name : {"`wait_other`", "`retry_never`", "`_private`"})
    EXPECT_NE(text->find(name), std::string::npos) << name << "\n" << *text;
  for (const char* name : {"`wait_random`", "`retry_if`", "`retry_unless`", "`sleep_using_event`"})
    EXPECT_EQ(text->find(name), std::string::npos) << name << "\n" << *text;
  auto all = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(all);
  EXPECT_NE(all->find("`wait_random`"), std::string::npos) << *all;
}

// A module whose object is read by a computed name (`getattr(functions,
// name)`) or handed to a registry that fetches its hooks by name has its
// top-level functions reachable by the names the project writes elsewhere
// (a call on the dispatching proxy, a hook of the same name). A function
// named nowhere else, its class's methods, a module read only by a literal
// name and one never bound to the looked-up name stay judged.
TEST(DeadCode, FunctionsOfModulesReadByComputedNamesAreReached) {
  struct Case {
    const char* user;                          // ./pkg/user.py
    std::vector<const char*> reached, dead;    // names in ./pkg/functions.py
  };
  const char* module =
      "def load_module(x):\n    return x\n\ndef _test_print(x):\n    return x\n\n"
      "class Helper:\n    def helper_method(self):\n        return 1\n";
  const Case cases[] = {
      {"from pkg import functions\n\ndef run(name):\n    return getattr(functions, name)\n\n"
       "def use(proxy):\n    return proxy.load_module(1)\n",
       {"load_module"}, {"_test_print", "helper_method"}},
      {"from . import functions as plugin\n\nmanager.register(stdlib, plugin)\n\n"
       "@manager.decorate()\ndef load_module(x):\n    return x\n",
       {"load_module"}, {"_test_print", "helper_method"}},
      {"import pkg.functions as f\n\ndef run(kind):\n    return getattr(f, f'load_{kind}')()\n\n"
       "def use(proxy):\n    return proxy.load_module(1)\n",
       {"load_module"}, {}},
      {"from pkg import functions\n\ndef run():\n    return getattr(functions, 'load_module')\n", {},
       {"_test_print"}},
      {"from pkg import functions\nimport other\n\ndef run(name):\n    return getattr(other, name)\n\n"
       "def use(proxy):\n    return proxy.load_module(1)\n",
       {}, {"load_module"}},
  };
  for (const Case& c : cases) {
    QualityGraph graph({}, {});
    index_files(graph, {{"./pkg/__init__.py", ""}, {"./pkg/functions.py", module}, {"./pkg/user.py", c.user}});
    auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
    ASSERT_TRUE(text) << text.error();
    const std::string dead = text->substr(0, text->find("\n---\n"));
    // A name of ./pkg/functions.py as listed: `name` (line N).
    auto listed = [](std::string_view name) {
      const int line = name == "load_module" ? 1 : name == "_test_print" ? 4 : 8;
      return fmt::format("`{}` (line {})", name, line);
    };
    for (const char* name : c.reached) {
      const std::size_t at = text->find(listed(name));
      ASSERT_NE(at, std::string::npos) << c.user << name << "\n" << *text;
      EXPECT_NE(text->substr(at, text->find('\n', at) - at).find("[looked up by name on its module]"), std::string::npos)
          << c.user << name << "\n" << *text;
    }
    for (const char* name : c.dead) EXPECT_NE(dead.find(listed(name)), std::string::npos) << c.user << name << "\n" << *text;
  }
}

// A project decorator that files what it decorates in a table (a dict
// keyed by the published name, a list of hooks) hands the function to
// whatever reads the table. One that only wraps, or stores something else
// than the function, keeps an unused definition dead.
TEST(DeadCode, DefinitionsAFilingDecoratorKeepsAreCallbacks) {
  struct Case {
    const char* decorator;  // ./pkg/deco.py, defining `mark`
    bool kept;
  };
  const Case cases[] = {
      {"def mark(method_name):\n    def decorator(func):\n        dct = func.__dict__.setdefault('m', {})\n"
       "        dct[method_name] = func\n        return func\n    return decorator\n",
       true},
      {"HOOKS = []\n\ndef mark(func):\n    HOOKS.append(func)\n    return func\n", true},
      {"def mark(func):\n    def wrapper(*args):\n        return func(*args)\n    return wrapper\n", false},
      {"CACHE = {}\n\ndef mark(func):\n    CACHE[func.__name__] = func.__doc__\n    return func\n", false},
  };
  for (const Case& c : cases) {
    QualityGraph graph({}, {});
    index_files(graph, {{"./pkg/deco.py", c.decorator},
                        {"./pkg/values.py",
                         "from pkg.deco import mark\n\nclass Dict:\n    @other.thing\n    @mark('values')\n"
                         "    def _imitate_values(self, arguments):\n        return arguments\n"}});
    auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
    ASSERT_TRUE(text) << text.error();
    const std::string dead = text->substr(0, text->find("\n---\n"));
    EXPECT_EQ(dead.find("`_imitate_values`") == std::string::npos, c.kept) << c.decorator << "\n" << *text;
    EXPECT_NE(dead.find("CLASS `Dict`"), std::string::npos) << c.decorator << "\n" << *text;
    if (c.kept)
      EXPECT_NE(text->find("`_imitate_values` (line 6) [framework callback"), std::string::npos) << c.decorator << "\n" << *text;
  }
}

// A JavaScript function with two names is alive when either is called;
// a pair that nothing calls stays dead under both.
// `module.exports = f` and `export default f` are recorded as a second
// name, "exports", of f: the module's export, never dead code of its own.
TEST(DeadCode, AModulesOwnExportIsAnExport) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./lib/a.js", "function foo() { return 1; }\nmodule.exports = foo;\n"},
                      {"./src/b.ts", "function inner() { return 2; }\nexport default inner;\n"},
                      {"./src/c.ts", "function lost() { return 3; }\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json::object());
  ASSERT_TRUE(text) << text.error();
  const std::string dead = text->substr(0, text->find("\n---\n"));
  EXPECT_EQ(dead.find("`exports`"), std::string::npos) << *text;
  EXPECT_NE(dead.find("FUNCTION `lost` (line 1)"), std::string::npos) << *text;
}

TEST(DeadCode, JavaScriptSecondNamesShareTheirFunctionsCallers) {
  QualityGraph graph({}, {});
  index_files(graph, {{"./lib/response.js", "var res = {}\nres.send = function send(body) {\n  this.set('a', body)\n}\n"
                                            "res.set = res.header = function header(field, val) {\n  return this\n}\n"
                                            "res.old = res.unused = function unused() {\n}\n"}});
  auto text = handlers_quality::code_dead(graph.state(), json{{"include_exports", true}});
  ASSERT_TRUE(text) << text.error();
  const std::string dead = text->substr(0, text->find("\n---\n"));
  EXPECT_EQ(dead.find("`set`"), std::string::npos) << *text;
  EXPECT_EQ(dead.find("`header`"), std::string::npos) << *text;
  EXPECT_NE(dead.find("`unused`"), std::string::npos) << *text;
  EXPECT_NE(dead.find("`old`"), std::string::npos) << *text;
}

}  // namespace
