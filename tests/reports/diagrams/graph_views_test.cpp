// The graph-based views against texts written from their rules.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "reports/diagrams/views.h"
#include "support/temp_dir.h"

namespace diagrams {
namespace {

using backend::EdgeRow;
using backend::NodeRow;

// Leaving out the edges gives a graph of nodes alone, enough for the views that only select by
// name.
ReportGraph graph(const std::vector<NodeRow>& nodes, const std::vector<EdgeRow>& edges = {}) {
  return ReportGraph::from_rows(nodes, edges);
}

// Tests override only what their view looks at. The type decides whether a node is considered at
// all, and the file path gives its module. Both line numbers are 0.
NodeRow node(std::string id, std::string name, std::string type = "FUNCTION", std::string file = "src/a.rs") {
  return NodeRow{std::move(id), std::move(name), std::move(type), std::move(file), 0, 0};
}
EdgeRow edge(std::string source, std::string target, std::string relation = "CALLS") {
  return EdgeRow{std::move(source), std::move(target), std::move(relation), 0};
}

TEST(RouteMap, EmptyWithoutUsableRouteEdges) {
  // The fallback is itself a complete diagram, so a caller can draw it like any other result.
  const std::string empty = "flowchart LR\n  empty[\"No HTTP routes detected in graph\"]\n";
  EXPECT_EQ(route_map(graph({}, {})), empty);
  // "Route" in mixed case is no route; an edge to an unknown node is skipped.
  EXPECT_EQ(route_map(graph({node("r", "/x", "Route"), node("h", "h")}, {edge("r", "h", "HANDLES_ROUTE")})), empty);
  EXPECT_EQ(route_map(graph({node("r", "/x", "ROUTE")}, {edge("r", "gone", "HANDLES_ROUTE")})), empty);
}

TEST(RouteMap, DrawsHandlersTwoLevelsOfFourSmallestCalleesAndTruncatesAfterForty) {
  std::vector<NodeRow> nodes = {node("r1", "GET /users", "ROUTE"), node("h", "list_users"),
                                node("a", "a"), node("b", "b"), node("c", "c"), node("e", "e"),
                                node("aa", "aa"), node("aaa", "aaa")};
  // Reverse direction handler -> route; six callees of which "d" has no node.
  std::vector<EdgeRow> edges = {edge("h", "r1", "HANDLES_ROUTE"), edge("h", "e"), edge("h", "c"),
                                edge("h", "b"),  edge("h", "b"), edge("h", "d"), edge("h", "a"),
                                edge("a", "aa"), edge("aa", "aaa")};
  // The second level stops at aa, so its callee aaa is missing. The prefixes r_, h_ and n_ keep a
  // route, a handler and a callee apart even if their ids are equal.
  EXPECT_EQ(route_map(graph(nodes, edges)),
            "flowchart LR\n"
            "  r_r1[\"GET /users\"]:::route\n"
            "  h_h[\"list_users\"]:::handler\n"
            "  r_r1 --> h_h\n"
            "  n_a[\"a\"]\n  h_h --> n_a\n"
            "  n_b[\"b\"]\n  h_h --> n_b\n"
            "  n_c[\"c\"]\n  h_h --> n_c\n"
            "  n_aa[\"aa\"]\n  n_a --> n_aa\n"
            "  classDef route fill:#ffd700,stroke:#000,stroke-width:2px\n"
            "  classDef handler fill:#9ECBFF,stroke:#000,stroke-width:1px\n");

  std::vector<NodeRow> many{node("h", "h")};
  std::vector<EdgeRow> handled;
  // Two digits in the ids make text order equal number order, so the forty routes kept are r00 to
  // r39 and r40 is the one cut. The type is lower case here, which is accepted like ROUTE.
  for (int i = 0; i < 41; ++i) {
    many.push_back(node(fmt::format("r{:02}", i), fmt::format("GET /{}", i), "route"));
    handled.push_back(edge(fmt::format("r{:02}", i), "h", "HANDLES_ROUTE"));
  }
  const std::string text = route_map(graph(many, handled));
  EXPECT_NE(text.find("r_r39"), std::string::npos);
  EXPECT_EQ(text.find("r_r40"), std::string::npos);
  EXPECT_NE(text.find("  more[\"\u2026 more routes truncated \u2026\"]\n"), std::string::npos);
  // Removing r40 and its edge leaves exactly forty routes, the largest number drawn without the
  // truncation box.
  many.pop_back();
  handled.pop_back();
  EXPECT_EQ(route_map(graph(many, handled)).find("more["), std::string::npos);
}

TEST(RouteMap, RouteNamesWithQuotesAndBracketsAreEscaped) {
  // A raw quote or bracket from the route's name would end the label early, so each must arrive as
  // a character code.
  const std::string text =
      route_map(graph({node("r", "GET /a[\"x\"]", "ROUTE"), node("h", "h")}, {edge("r", "h", "HANDLES_ROUTE")}));
  EXPECT_NE(text.find("r_r[\"GET /a&#91;&quot;x&quot;&#93;\"]:::route"), std::string::npos);
}

TEST(ToolMap, SelectsToolsCategorisesByFirstRuleAndCapsAtSix) {
  // The name alone does not make a tool: a class called tool_x is left out.
  EXPECT_EQ(tool_map(graph({node("x", "tool_x", "CLASS")})),
            "flowchart LR\n  empty[\"No AI tools detected in graph\"]\n");
  // A handle_ name counts only with more to support it. handle_search lies under src/MCP and is
  // taken, with the folder's case ignored, while handle_other under src/web is not.
  std::vector<NodeRow> nodes = {node("1", "handle_tool_get_memory"), node("2", "tool_target"),
                                node("3", "handle_search", "FUNCTION", "./src/MCP/x.rs"),
                                node("4", "handle_other", "FUNCTION", "./src/web/x.rs"),
                                node("5", "tool_send_envelope", "method")};
  // Added from tool_z6 down to tool_z0, so the rising order in the result comes from sorting. All
  // seven share the id "z" and are still counted one by one.
  for (int i = 0; i < 7; ++i) nodes.push_back(node("z", fmt::format("tool_z{}", 6 - i)));
  // The hub's 11 is 1 + 1 + 8 + 1, handle_other being left out. The group "other" holds
  // handle_search and the seven z tools; six are listed and the last two become "+2 more".
  EXPECT_EQ(tool_map(graph(nodes)),
            "flowchart LR\n"
            "  hub([\"11 tools\"])\n"
            "  class hub header\n"
            "  hub -.- memory\n"
            "  subgraph memory [\"memory \u00b7 1\"]\n    direction TB\n"
            "    memory__handle_tool_get_memory[\"handle_tool_get_memory\"]\n  end\n"
            "  hub -.- navigation\n"
            "  subgraph navigation [\"navigation \u00b7 1\"]\n    direction TB\n"
            "    navigation__tool_target[\"tool_target\"]\n  end\n"
            "  hub -.- other\n"
            "  subgraph other [\"other \u00b7 8\"]\n    direction TB\n"
            "    other__handle_search[\"handle_search\"]\n"
            "    other__tool_z0[\"tool_z0\"]\n    other__tool_z1[\"tool_z1\"]\n"
            "    other__tool_z2[\"tool_z2\"]\n    other__tool_z3[\"tool_z3\"]\n"
            "    other__tool_z4[\"tool_z4\"]\n"
            "    other__more([\"+2 more\"])\n  end\n"
            "  hub -.- schema_routing\n"
            "  subgraph schema_routing [\"schema-routing \u00b7 1\"]\n    direction TB\n"
            "    schema_routing__tool_send_envelope[\"tool_send_envelope\"]\n  end\n"
            "  classDef header fill:#0d0d0d,stroke:#0d0d0d,color:#fff,font-weight:bold\n");
}

TEST(ModuleGraph, FoldsSmallModulesAndGivesEachGroupItsOwnId) {
  std::vector<NodeRow> nodes;
  // Gives each symbol an id such as small#0 for the edges to name, while the module itself comes
  // from the folder after src/.
  auto add_module = [&](const std::string& module, int symbols) {
    for (int i = 0; i < symbols; ++i)
      nodes.push_back(node(fmt::format("{}#{}", module, i), "f", "FUNCTION", "src/" + module + "/x.rs"));
  };
  add_module("api-core", 5);
  add_module("api_core", 5);
  // Five symbols are enough for a module to stand alone. small with four and tiny with one are
  // folded into "other".
  add_module("small", 4);
  add_module("tiny", 1);
  nodes.push_back(node("file", "x.rs", "FILE", "src/zzz/x.rs"));
  // Only calls between two groups become arrows. The call from small to tiny falls inside "other",
  // the one within api-core stays in its module, and "nowhere" has no node.
  std::vector<EdgeRow> edges = {edge("api-core#0", "small#0"), edge("api_core#0", "small#1"),
                                edge("small#0", "tiny#0"), edge("api-core#0", "api-core#1"),
                                edge("api-core#0", "nowhere")};
  // Two groups of one slug are two nodes, not one node holding both.
  EXPECT_EQ(module_graph(graph(nodes, edges)),
            "graph LR\n"
            "  api_core[api-core]\n"
            "  api_core_2[api_core]\n"
            "  other[other]\n"
            "  api_core --> other\n"
            "  api_core_2 --> other\n");
  EXPECT_EQ(module_graph(graph({}, {})), "graph LR\n");
  // Names in a script other than Latin all slug to "n": each module keeps
  // its node and the call between them is an arrow, not a loop.
  nodes.clear();
  add_module("\u30c7\u30fc\u30bf", 5);
  add_module("\u30e6\u30fc\u30b6\u30fc", 5);
  EXPECT_EQ(module_graph(graph(nodes, {edge("\u30c7\u30fc\u30bf#0", "\u30e6\u30fc\u30b6\u30fc#1")})),
            "graph LR\n  n[\"\u30c7\u30fc\u30bf\"]\n  n_2[\"\u30e6\u30fc\u30b6\u30fc\"]\n  n --> n_2\n");
}

TEST(ModuleGraph, KeepsTwentyNineLargestGroupsOfThirtyOne) {
  std::vector<NodeRow> nodes;
  // All modules have ten symbols, well above the five needed, so only the cap on groups decides.
  // The tie is settled by name: m00 to m28 stay, and m29 and m30 go into "other", which makes
  // thirty boxes.
  for (int m = 0; m < 31; ++m)
    for (int i = 0; i < 10; ++i)
      nodes.push_back(node(fmt::format("m{:02}#{}", m, i), "f", "FUNCTION", fmt::format("m{:02}/x.rs", m)));
  const std::string text = module_graph(graph(nodes, {}));
  EXPECT_NE(text.find("  m28[m28]\n"), std::string::npos);
  EXPECT_EQ(text.find("m29["), std::string::npos);
  EXPECT_EQ(text.find("m30["), std::string::npos);
  EXPECT_NE(text.find("  other[other]\n"), std::string::npos);
}

TEST(ModuleGraph, ParenthesisedAndBracketedModuleLabelsAreQuoted) {
  std::vector<NodeRow> nodes;
  // Five symbols per folder keep both modules from being folded into "other", where their labels
  // would not show. Parentheses only need the quotes, but square brackets are written as character
  // codes too.
  for (int i = 0; i < 5; ++i) {
    nodes.push_back(node(fmt::format("g{}", i), "f", "FUNCTION", "(group)/x.ts"));
    nodes.push_back(node(fmt::format("s{}", i), "f", "FUNCTION", "[slug]/x.ts"));
  }
  EXPECT_EQ(module_graph(graph(nodes, {})), "graph LR\n  group[\"(group)\"]\n  slug[\"&#91;slug&#93;\"]\n");
}

TEST(ImportGraph, CountsImportsFallsBackToCallsAndFoldsPastThirty) {
  std::vector<NodeRow> nodes = {node("a1", "a", "FILE", "a/x.rs"), node("a2", "a2", "FUNCTION", "a/y.rs"),
                                node("b1", "b", "FILE", "b/x.rs"), node("c1", "c", "FUNCTION", "c/x.rs")};
  // Imports are added up per pair of modules: two from a1 and one from a2 give a to b the label 3.
  // A single import, as from a to c, has no number.
  EXPECT_EQ(import_graph(graph(nodes, {edge("a1", "b1", "IMPORTS"), edge("a1", "b1", "IMPORTS"),
                                 edge("a2", "b1", "IMPORTS"), edge("a1", "c1", "IMPORTS")})),
            "graph LR\n  a[\"a\"]\n  b[\"b\"]\n  c[\"c\"]\n  a -->|3| b\n  a --> c\n");
  // Imports inside one module only: the calls are drawn instead.
  EXPECT_EQ(import_graph(graph(nodes, {edge("a1", "a2", "IMPORTS"), edge("b1", "c1")})),
            "graph LR\n  b[\"b\"]\n  c[\"c\"]\n  b --> c\n");
  EXPECT_EQ(import_graph(graph({}, {})), "graph LR\n  empty[\"No import edges in graph\"]\n");

  std::vector<NodeRow> many;
  std::vector<EdgeRow> edges;
  for (int m = 0; m < 32; ++m) many.push_back(node(fmt::format("n{}", m), "f", "FILE", fmt::format("m{:02}/x", m)));
  // Module m gets 33 - m imports from m00, falling from 32 for m01 to 5 for m28, then 4, 3 and 2
  // for the last three. Those rank lowest and are the ones folded.
  for (int m = 1; m < 32; ++m)
    for (int k = 0; k <= 32 - m; ++k) edges.push_back(edge("n0", fmt::format("n{}", m), "IMPORTS"));
  // Both ends are folded into "other", so this import must not come out as a loop on that box.
  edges.push_back(edge("n30", "n31", "IMPORTS"));
  const std::string text = import_graph(graph(many, edges));
  EXPECT_NE(text.find("  m28[\"m28\"]\n"), std::string::npos);
  EXPECT_EQ(text.find("m29["), std::string::npos);
  EXPECT_NE(text.find("  m00 -->|9| other\n"), std::string::npos);  // 4 + 3 + 2 folded
  EXPECT_EQ(text.find("other --> other"), std::string::npos);
}

TEST(CallHotspots, RanksByCallsThenNameKeepsThreeCallersAndSharesIdsByName) {
  std::vector<NodeRow> nodes = {node("alpha", "alpha"), node("beta", "beta"), node("c1", "c1"),
                                node("c2", "c2"),       node("c3", "c3"),     node("c4", "c4"),
                                node("c5", "c5"),       node("Foo", "Foo"),   node("foo", "foo"),
                                node("rec", "rec"),     node("file", "f", "FILE")};
  // alpha and beta both have five calls from known callers, so the name decides between them; the
  // call from ghost is skipped. c1 calls each of them twice, which counts as two calls but draws
  // one arrow.
  std::vector<EdgeRow> edges = {edge("c1", "alpha"), edge("c1", "alpha"), edge("c2", "alpha"),
                                edge("c3", "alpha"), edge("c4", "alpha"), edge("c1", "beta"),
                                edge("c1", "beta"), edge("c5", "beta"), edge("c2", "beta"), edge("c3", "beta"),
                                edge("rec", "rec"), edge("c1", "file"), edge("ghost", "alpha"),
                                edge("Foo", "c5"), edge("foo", "c5")};
  // Each function keeps three callers. beta loses c5, although its edge comes before those of c2
  // and c3, and alpha loses c4, which nothing calls and which so has no box. c5 is still drawn,
  // being called itself. rec has a box but no arrow to itself, and the FILE node is ignored.
  EXPECT_EQ(call_hotspots(graph(nodes, edges)),
            "graph LR\n"
            "  alpha[alpha]\n  beta[beta]\n  c1[c1]\n  c2[c2]\n  c3[c3]\n  c5[c5]\n"
            "  foo[Foo]\n  foo_2[foo]\n  rec[rec]\n"
            "  c1 --> alpha\n  c1 --> beta\n  c2 --> alpha\n  c2 --> beta\n  c3 --> alpha\n"
            "  c3 --> beta\n  foo --> c5\n  foo_2 --> c5\n");
  EXPECT_EQ(call_hotspots(graph({}, {})), "graph LR\n");
}

TEST(CallHotspots, OperatorNamesAreQuotedLabels) {
  // The id is cut to "operator", and the label is quoted because bare parentheses are Mermaid
  // syntax for a node's shape.
  EXPECT_EQ(call_hotspots(graph({node("a", "operator()"), node("b", "b")}, {edge("b", "a")})),
            "graph LR\n  b[b]\n  operator[\"operator()\"]\n  b --> operator\n");
}

// Mermaid takes two nodes of one id for one box: same-named dead functions
// of two files, and names that make one id, stay apart.
TEST(OrphanFunctions, SameNamedFunctionsOfOneModuleAreBoxesOfTheirOwn) {
  // The names make only two ids, run and run_, for four functions, as the "!" turns into an
  // underscore. The second holder of each id gets the suffix _2.
  const std::string view = orphan_functions(graph({node("r1", "run", "FUNCTION", "b/y.rs"),
                                                   node("r2", "run", "FUNCTION", "b/z.rs"),
                                                   node("r3", "run!", "FUNCTION", "b/z.rs"),
                                                   node("r4", "run_", "FUNCTION", "b/z.rs")},
                                                  {}),
                                            "");
  EXPECT_NE(view.find("    b__run[\"run\"]\n    b__run_2[\"run\"]\n    b__run_[\"run!\"]\n    b__run__2[\"run_\"]\n"),
            std::string::npos)
      << view;
}

TEST(OrphanFunctions, ListsUncalledFunctionsByModuleWithCaps) {
  // A call counts even when its source has no node: ghost keeps caller alive, and caller keeps
  // called alive, so nothing is left to list.
  EXPECT_EQ(orphan_functions(graph({node("c", "called"), node("k", "caller")}, {edge("k", "c"), edge("ghost", "k")}), ""),
            "flowchart LR\n  ok[\"No orphan functions detected\"]\n");
  std::vector<NodeRow> nodes;
  // Added from f7 down to f1, so the list shows that names are sorted. Five are drawn and the
  // other two become "+2 more".
  for (int i = 7; i > 0; --i) nodes.push_back(node(fmt::format("a{}", i), fmt::format("f{}", i), "FUNCTION", "a/x.rs"));
  // Each character that cannot stand in an id becomes one underscore, hence say__x_ in the id,
  // while the label keeps the name with its quote and brackets encoded.
  nodes.push_back(node("q", "say\"[x]", "method", "b/y.rs"));
  nodes.push_back(node("init", "init_", "METHOD", "b/y.rs"));
  nodes.push_back(node("called", "called", "FUNCTION", "b/y.rs"));
  // The header's 9 is seven from a and two from b; "called" is left out because ghost calls it.
  // Method types count in either case.
  EXPECT_EQ(orphan_functions(graph(nodes, {edge("ghost", "called")}), ""),
            "flowchart LR\n"
            "  hdr([\"9 dead \u00b7 top 2 modules\"])\n"
            "  hdr -.- a\n  hdr -.- b\n"
            "  subgraph a [\"a \u00b7 7\"]\n    direction TB\n"
            "    a__f1[\"f1\"]\n    a__f2[\"f2\"]\n    a__f3[\"f3\"]\n    a__f4[\"f4\"]\n    a__f5[\"f5\"]\n"
            "    a__more([\"+2 more\"])\n  end\n"
            "  subgraph b [\"b \u00b7 2\"]\n    direction TB\n"
            "    b__init_[\"init_\"]\n    b__say__x_[\"say&quot;&#91;x&#93;\"]\n  end\n"
            "  classDef header fill:#0d0d0d,stroke:#0d0d0d,color:#fff,font-weight:bold\n"
            "  class hdr header\n");
}

// The view's dead code is code_dead's: an override of a called method, a
// function handed on as a value and a module's `__all__` export have no
// CALLS edge, yet none of them is dead, and only the truly unused helper
// is drawn (the view counted all four before).
TEST(OrphanFunctions, CountsWhatTheDeadCodeAnalysisCallsDead) {
  testing_support::TempDir project;
  // The analysis reads this text from the project folder, since __all__ and the HANDLERS table
  // appear in no edge. The rows below give line numbers into it, so a line added here shifts them.
  project.write("pkg/shapes.py",
                "__all__ = [\"exported\"]\n"
                "\n"
                "class Base:\n"
                "    def area(self):\n"
                "        return 0\n"
                "\n"
                "class Square(Base):\n"
                "    def area(self):\n"
                "        return 1\n"
                "\n"
                "def total(shape):\n"
                "    return shape.area()\n"
                "\n"
                "def on_click():\n"
                "    pass\n"
                "\n"
                "HANDLERS = {\"click\": on_click}\n"
                "\n"
                "def exported():\n"
                "    pass\n"
                "\n"
                "def unused_helper():\n"
                "    pass\n");
  // Line numbers count from 0: class Base is on the third line of the text and starts at 2. The
  // path begins with "./" and is resolved against the project folder.
  auto row = [](std::string id, std::string name, std::string type, std::int64_t start, std::int64_t end) {
    return NodeRow{std::move(id), std::move(name), std::move(type), "./pkg/shapes.py", start, end};
  };
  const std::vector<NodeRow> nodes = {
      row("f", "./pkg/shapes.py", "FILE", 0, 21),        row("base", "Base", "CLASS", 2, 4),
      row("base_area", "area", "METHOD", 3, 4),          row("square", "Square", "CLASS", 6, 8),
      row("square_area", "area", "METHOD", 7, 8),        row("total", "total", "FUNCTION", 10, 11),
      row("on_click", "on_click", "FUNCTION", 13, 14),   row("exported", "exported", "FUNCTION", 18, 19),
      row("unused", "unused_helper", "FUNCTION", 21, 22),
  };
  // Only Base.area is called directly. The EXTENDS edge and the two HAS_METHOD edges show
  // Square.area to be its override, and the call from ghost keeps total itself alive.
  const std::vector<EdgeRow> edges = {
      edge("total", "base_area"), edge("ghost", "total"), edge("square", "base", "EXTENDS"),
      edge("base", "base_area", "HAS_METHOD"), edge("square", "square_area", "HAS_METHOD")};
  const std::string view = orphan_functions(graph(nodes, edges), project.path());
  EXPECT_NE(view.find("hdr([\"1 dead \u00b7 top 1 modules\"])"), std::string::npos) << view;
  EXPECT_NE(view.find("[\"unused_helper\"]"), std::string::npos) << view;
  // Searching for the whole label with its brackets and quotes avoids a match on a longer name or
  // an id that merely contains the word.
  for (const char* alive : {"area", "on_click", "exported"})
    EXPECT_EQ(view.find(fmt::format("[\"{}\"]", alive)), std::string::npos) << alive << "\n" << view;
}

}  // namespace
}  // namespace diagrams
