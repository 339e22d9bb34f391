// Template analysis over rows built in the test: roles by kind, prefix,
// expression and importers, both violation kinds and their shared cap, the
// plan conditions, refused expressions and refused specs.
#include "remote/template_engine.h"

#include <gtest/gtest.h>

#include "remote/console_graph.h"

namespace {

using nlohmann::json;

// The id fills both the first and the second field of the row, so it is copied there, while kind
// and path are moved. Kind defaults to FILE, so a test names a kind only where the kind matters.
backend::NodeRow node(std::string id, std::string path, std::string kind = "FILE") {
  return {id, id, std::move(kind), std::move(path), 0, 0};
}
backend::EdgeRow edge(std::string from, std::string to, std::string relation = "CALLS") {
  return {std::move(from), std::move(to), std::move(relation), 0};
}

// Runs a template the whole way: rows into a graph, rows prepared, spec text parsed and read,
// analysis turned into the answer frame under the id "t1". The rows must be prepared before the
// analysis takes them. A spec the reader refuses fails the test here and gives back a null value,
// so the refusals themselves are tested without this helper.
json analyze(const std::string& spec, std::vector<backend::NodeRow> nodes, std::vector<backend::EdgeRow> edges) {
  agent::ConsoleGraph graph{std::move(nodes), std::move(edges), ""};
  agent::prepare_console_rows(graph);
  auto read = remote::read_template_spec(json::parse(spec));
  EXPECT_TRUE(read) << read.error().message();
  if (!read) return {};
  return template_engine::analysis_frame("t1", template_engine::analyze(*read, graph.nodes, graph.edges));
}

// The rows overlap on purpose: f is a function in the same file as u, so a kind and a prefix can
// both claim it, and w is stored with backslashes to tell prefix matching from expression
// matching.
const std::vector<backend::NodeRow> kLayers{node("u", "./src/api/users.ts"), node("w", "src\\api\\win.ts"),
                                            node("s", "./src/db/store.ts"), node("f", "./src/api/users.ts", "FUNCTION"),
                                            node("g", "./lib/other.ts", "FUNCTION")};

TEST(TemplateAnalysis, RolesTakeNodesByKindPrefixAndExpression) {
  const json frame = analyze(R"({"roles":[
      {"id":"fn","match":{"kind":"function"}},
      {"id":"api","match":{"path_starts_with":["src\\api"]}},
      {"id":"db","match":{"path_matches":"/db/"}},
      {"id":"never"},{"id":"empty","match":{}}]})",
                             kLayers, {});
  // The first role that fits keeps the node: f lies under src/api but is already "fn". The prefix
  // is written with a backslash and still takes both u, stored with slashes, and w, stored with
  // backslashes.
  EXPECT_EQ(frame["roles"], json::parse(R"({"f":"fn","g":"fn","s":"db","u":"api","w":"api"})"));
  EXPECT_EQ(frame["node_count"], 5);
  // An expression is searched in the path as stored, backslashes kept.
  const json anchored = analyze(R"({"roles":[{"id":"api","match":{"path_matches":"^src/api"}}]})", kLayers, {});
  // u and f match an expression anchored at src although their rows begin with "./", so that start
  // is gone by the time of the search. w keeps its backslashes, fails "^src/api" and stays without
  // a role.
  EXPECT_EQ(anchored["roles"], json::parse(R"({"f":"api","u":"api"})"));
}

TEST(TemplateAnalysis, ARefusedExpressionIsListedAndTheRestGoesOn) {
  // "(" is an unclosed group, and the second expression reaches the engine as (a)\1, a back
  // reference, which is refused as well. The empty prefix of the last role fits every path, so all
  // five nodes show that the analysis went on.
  const json frame = analyze(
      R"({"roles":[{"id":"bad","match":{"path_matches":"("}},{"id":"back","match":{"path_matches":"(a)\\1"}},)"
      R"({"id":"all","match":{"path_starts_with":[""]}}]})",
      kLayers, {});
  ASSERT_EQ(frame["errors"].size(), 2u);
  // Just the fixed start of the message is compared, so the wording of the expression library can
  // change freely.
  EXPECT_TRUE(frame["errors"][0].get<std::string>().starts_with("role 'bad': invalid path_matches regex: "));
  EXPECT_TRUE(frame["errors"][1].get<std::string>().starts_with("role 'back': invalid path_matches regex: "));
  EXPECT_EQ(frame["roles"].size(), 5u);
  EXPECT_EQ(frame["roles"]["u"], "all");
}

// Roles without an import condition are given first, whatever their place in the list: "lib_used"
// stands before "ui" and still finds ui.ts's role set. The remaining nodes are then taken one by
// one in row order, so reordering the rows below changes the expected roles.
TEST(TemplateAnalysis, ImportRolesComeSecondAndSeeOnlyEarlierAssignments) {
  // ui imports b, b imports c, y imports z; import letters in any case.
  const std::vector<backend::NodeRow> nodes{node("ui", "./ui/a.ts"), node("b", "./lib/b.ts"), node("c", "./lib/c.ts"),
                                            node("z", "./lib/z.ts"), node("y", "./lib/y.ts")};
  // The CALLS edge from ui to y is there to be ignored. Counted as an import, it would make y
  // "lib_used" instead of "free".
  const std::vector<backend::EdgeRow> edges{edge("ui", "b", "IMPORTS"), edge("b", "c", "imports"),
                                            edge("y", "z", "Imports"), edge("ui", "y", "CALLS")};
  const json frame = analyze(R"({"roles":[
      {"id":"lib_used","match":{"path_starts_with":["lib/"],"imported_by_role":"ui"}},
      {"id":"ui","match":{"path_starts_with":["ui/"]}},
      {"id":"deep","match":{"path_starts_with":["lib/"],"imported_by_role":"lib_used"}},
      {"id":"free","match":{"path_starts_with":["lib/"],"not_imported_by_role":"ui"}}]})",
                             nodes, edges);
  // b: imported by ui -> lib_used; c: imported by b (lib_used, earlier) ->
  // deep; z: imported by y, which takes its role only later -> free;
  // y: no importers -> fails imported_by, passes not_imported_by -> free.
  EXPECT_EQ(frame["roles"], json::parse(R"({"b":"lib_used","c":"deep","ui":"ui","y":"free","z":"free"})"));

  // z comes before its importer y takes "src": z cannot be "dep".
  const json later = analyze(R"({"roles":[{"id":"src","match":{"path_starts_with":["lib/y"],"not_imported_by_role":"x"}},
      {"id":"dep","match":{"path_starts_with":["lib/z"],"imported_by_role":"src"}}]})",
                             nodes, edges);
  // The condition on "x", a role nobody has, moves "src" into the import pass; without it y would
  // get its role first and z would become "dep". Going role by role instead of node by node would
  // also give z a role.
  EXPECT_EQ(later["roles"], json::parse(R"({"y":"src"})"));
}

// Only edges whose two ends hold the named roles count, so the edge from x, which has no role,
// appears nowhere. Expected edges compare the kind exactly: "calls" finds 0 while the default
// CALLS finds 1. Rules ignore letter case, so "calls" there catches the CALLS edge.
TEST(TemplateAnalysis, MissingAndForbiddenEdgesBecomeViolations) {
  const std::vector<backend::NodeRow> nodes{node("a1", "./a/1.ts"), node("a2", "./a/2.ts"), node("b1", "./b/1.ts"),
                                            node("x", "./x.ts")};
  const std::vector<backend::EdgeRow> edges{edge("a1", "b1"), edge("a2", "b1", "USES"), edge("x", "b1")};
  const json frame = analyze(R"({"roles":[{"id":"a","match":{"path_starts_with":["a/"]}},
        {"id":"b","match":{"path_starts_with":["b/"]}}],
      "edges":[{"from":"a","to":"b","min":2},{"from":"a","to":"b","kind":"calls"},{"from":"a","to":"b","min":0},
               {"from":"a","to":"b"}],
      "rules":[{"id":"no-a-b","violation":{"edge":{"from":"a","to":"b","kind":"calls"}},"severity":"high"},
               {"id":"any","violation":{"edge":{"from":"a","to":"b"}},"message":"keep apart"}]})",
                             nodes, edges);
  // Missing edges come first, then the rules in template order, each with its edges in row order.
  // Of four expectations two are met: min 0 asks for nothing, and the default of 1 is covered by
  // a1 to b1. A forbidden edge reports the kind of the edge itself, and a rule without a kind
  // catches USES too.
  EXPECT_EQ(frame["violations"],
            json::parse(R"([
    {"edge_kind":"CALLS","from_role":"a","kind":"missing_edge","message":"Expected at least 2 CALLS edge(s) from 'a' to 'b'; found 1.","rule_id":"missing-edge:a->b:CALLS","severity":"medium","to_role":"b"},
    {"edge_kind":"calls","from_role":"a","kind":"missing_edge","message":"Expected at least 1 calls edge(s) from 'a' to 'b'; found 0.","rule_id":"missing-edge:a->b:calls","severity":"medium","to_role":"b"},
    {"edge_kind":"CALLS","from_node":"a1","from_role":"a","kind":"forbidden_edge","message":"Forbidden CALLS edge from 'a' to 'b'.","rule_id":"no-a-b","severity":"high","to_node":"b1","to_role":"b"},
    {"edge_kind":"CALLS","from_node":"a1","from_role":"a","kind":"forbidden_edge","message":"keep apart","rule_id":"any","severity":"medium","to_node":"b1","to_role":"b"},
    {"edge_kind":"USES","from_node":"a2","from_role":"a","kind":"forbidden_edge","message":"keep apart","rule_id":"any","severity":"medium","to_node":"b1","to_role":"b"}])"));
}

TEST(TemplateAnalysis, ViolationsStopAtTwoHundredAndFiftyInAll) {
  std::vector<backend::NodeRow> nodes{node("b", "./b/1.ts")};
  std::vector<backend::EdgeRow> edges;
  for (int i = 0; i < 300; ++i) {
    nodes.push_back(node("a" + std::to_string(i), "./a/" + std::to_string(i)));
    edges.push_back(edge("a" + std::to_string(i), "b"));
  }
  // Without a cap this would give 601 violations: one missing edge from b to a and 300 for each of
  // the two rules.
  const json frame = analyze(R"({"roles":[{"id":"a","match":{"path_starts_with":["a/"]}},
        {"id":"b","match":{"path_starts_with":["b/"]}}],
      "edges":[{"from":"b","to":"a"}],
      "rules":[{"id":"r","violation":{"edge":{"from":"a","to":"b"}}},{"id":"r2","violation":{"edge":{"from":"a","to":"b"}}}]})",
                             nodes, edges);
  // The one missing edge takes the first place and rule "r" fills the other 249, so "r2" never
  // gets a turn. The edge count still tells the full 300.
  ASSERT_EQ(frame["violations"].size(), 250u);
  EXPECT_EQ(frame["violations"][0]["kind"], "missing_edge");
  EXPECT_EQ(frame["violations"][249]["rule_id"], "r");
  EXPECT_EQ(frame["edge_count"], 300);
}

TEST(TemplateAnalysis, PlansApplyByTheirConditions) {
  const std::vector<backend::NodeRow> nodes{node("a1", "./a/1.ts"), node("b1", "./b/1.ts")};
  // With no edges given, the expectation yields the violation missing-edge:a->Api:CALLS, which p1
  // and p2 rely on. Role "c" is left without nodes for p6.
  const json frame = analyze(R"({"roles":[{"id":"a","match":{"path_starts_with":["a/"]}},
        {"id":"Api","match":{"path_starts_with":["b/"]}},{"id":"c","match":{"path_starts_with":["c/"]}}],
      "edges":[{"from":"a","to":"Api"}],
      "plans":[{"id":"p0"},{"id":"p1","when":"  ANY Violation "},{"id":"p2","when":"violation MISSING-EDGE:a->api:calls"},
               {"id":"p3","when":"any node has role a"},{"id":"p4","when":"any node has role Api"},
               {"id":"p5","when":"no node has role Api"},{"id":"p6","when":"no node has role c"},
               {"id":"p7","when":"no node has role a"},{"id":"p8","when":"violation other"},{"id":"p9","when":"sometimes"}]})",
                             nodes, {});
  std::vector<std::string> ids;
  for (const auto& plan : frame["plans"]) ids.push_back(plan["id"]);
  // A plan without a condition applies, and an unknown one such as "sometimes" does not. Outer
  // spaces and letter case are ignored, also against the rule id in p2. Role ids with capitals are
  // not found by a condition: b1 holds "Api", yet p4 is left out and p5 applies.
  EXPECT_EQ(ids, (std::vector<std::string>{"p0", "p1", "p2", "p3", "p5", "p6"}));
  // The condition is given back as written, with its spaces and capitals, not in the form used for
  // comparing.
  EXPECT_EQ(frame["plans"][1].dump(), R"({"id":"p1","steps":[],"title":"","when":"  ANY Violation "})");
}

TEST(TemplateAnalysis, ABadSpecIsTheErrorAnswerAndEmptyOneCountsTheGraph) {
  auto state = std::make_shared<mcp::McpServerState>();
  // Null, a bare number and a role without an id are all refused by the reader. The refusal
  // arrives as an ordinary frame with one error and zero counts, so the receiver needs no second
  // answer shape.
  for (const json& spec : {json(), json(5), json::parse(R"({"roles":[{"label":"x"}]})")}) {
    const json frame = agent::template_analysis(state, "t9", spec);
    ASSERT_EQ(frame["errors"].size(), 1u) << spec.dump();
    EXPECT_TRUE(frame["errors"][0].get<std::string>().starts_with("invalid template spec: ")) << frame.dump();
    // Keys are written in sorted order, which puts edge_count first; the 13 characters are the
    // brace and the quoted key.
    EXPECT_EQ(frame.dump().substr(0, 13), R"({"edge_count")");
    EXPECT_EQ(frame["node_count"], 0);
    EXPECT_EQ(frame["roles"], json::object());
  }
  EXPECT_NE(agent::template_analysis(state, "t", json::parse(R"({"roles":[{"label":"x"}]})"))["errors"][0].get<std::string>().find("missing field `id`"),
            std::string::npos);
  // An empty template is valid, unlike a null one: nothing is assigned, but the nodes and edges
  // are still counted.
  const json empty = analyze("{}", kLayers, {edge("u", "s")});
  EXPECT_EQ(empty.dump(), R"({"edge_count":1,"errors":[],"id":"t1","node_count":5,"plans":[],"roles":{},)"
                          R"("type":"template_analysis","violations":[]})");
}

}  // namespace
