// The console's graph and summary answers over rows built in the test: the
// whole graph up to the frame limit, the halving beyond it (checked against
// a literal build-and-measure of every candidate), the call-graph rules of
// the summary, its hints and extensions, and the error answers.
#include "remote/graph_answers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "remote/call_graph_rules.h"

namespace {

using agent::ConsoleGraph;
using nlohmann::json;

backend::NodeRow node(std::string id, std::string kind = "FUNCTION", std::string path = "./src/a.py",
                      std::string name = "") {
  if (name.empty()) name = id;
  return {std::move(id), std::move(name), std::move(kind), std::move(path), 3, 9};
}
backend::EdgeRow edge(std::string from, std::string to, std::string relation = "CALLS") {
  return {std::move(from), std::move(to), std::move(relation), 0};
}
ConsoleGraph graph_of(std::vector<backend::NodeRow> nodes, std::vector<backend::EdgeRow> edges) {
  ConsoleGraph graph{std::move(nodes), std::move(edges), ""};
  agent::prepare_console_rows(graph);
  return graph;
}

TEST(JsonTextSize, MatchesTheCompactWriter) {
  for (std::string text : {std::string(""), std::string("plain"), std::string("q\"b\\s"), std::string("\n\t\b\f\r"),
                           std::string("\x01\x1f", 2), std::string(1, '\0'), std::string("\xc3\xa9\xe2\x82\xac"),
                           std::string("\x7f/<>")})
    EXPECT_EQ(agent::json_string_text_size(text), json(text).dump().size()) << json(text).dump();
}

// The answer as the halving reads: build each candidate whole and measure
// its text; the reference the reckoned sizes must agree with.
json literal_graph_answer(const std::string& id, const ConsoleGraph& graph, std::size_t limit) {
  auto record = [](const backend::NodeRow& n) {
    json r{{"id", n.id}, {"kind", n.node_type}, {"name", n.name}};
    if (!n.file_path.empty()) r["file"] = n.file_path;
    return r;
  };
  json whole{{"type", "graph_response"}, {"id", id}, {"nodes", json::array()}, {"edges", json::array()}};
  for (const auto& n : graph.nodes) whole["nodes"].push_back(record(n));
  for (const auto& e : graph.edges) whole["edges"].push_back({{"from", e.source}, {"to", e.target}, {"kind", e.relation}});
  if (whole.dump().size() <= limit) return whole;
  std::unordered_map<std::string, int> callers;
  for (const auto& e : graph.edges)
    if (e.relation == "CALLS") ++callers[e.target];
  std::vector<backend::NodeRow> ranked = graph.nodes;
  std::stable_sort(ranked.begin(), ranked.end(),
                   [&](const auto& a, const auto& b) { return callers[a.id] > callers[b.id]; });
  std::size_t previous = graph.nodes.empty() ? 1 : graph.nodes.size();
  std::size_t kept = std::max<std::size_t>(previous / 2, 1);
  for (;;) {
    json candidate{{"type", "graph_response"}, {"id", id},     {"nodes", json::array()},
                   {"edges", json::array()},   {"truncated", true}, {"kept", kept},
                   {"total_nodes", graph.nodes.size()}};
    std::unordered_set<std::string> ids;
    for (std::size_t i = 0; i < kept && i < ranked.size(); ++i) {
      candidate["nodes"].push_back(record(ranked[i]));
      ids.insert(ranked[i].id);
    }
    for (const auto& e : graph.edges)
      if (e.relation == "CALLS" && ids.contains(e.source) && ids.contains(e.target))
        candidate["edges"].push_back({{"from", e.source}, {"to", e.target}, {"kind", e.relation}});
    if (candidate.dump().size() <= limit || previous < 4) return candidate;
    previous = kept;
    kept = std::max<std::size_t>(kept / 2, 1);
  }
}

// 40 nodes with names that need escaping, calls of varied fan-in, imports
// and calls to ids outside the node list.
ConsoleGraph generated_graph() {
  std::vector<backend::NodeRow> nodes;
  std::vector<backend::EdgeRow> edges;
  for (int i = 0; i < 40; ++i)
    nodes.push_back(node("n" + std::to_string(i), i % 3 ? "FUNCTION" : "CLASS", i % 7 ? "./src/m\"" + std::to_string(i) : "",
                         "f\n\x01" + std::string(i % 5, 'x')));
  for (int i = 0; i < 40; ++i)
    for (int k = 0; k < i % 4; ++k) {
      edges.push_back(edge("n" + std::to_string(i), "n" + std::to_string((i * 7 + k) % 13)));
      edges.push_back(edge("n" + std::to_string(i), "n" + std::to_string((i + k) % 40), "IMPORTS"));
    }
  edges.push_back(edge("n1", "outside"));
  return graph_of(std::move(nodes), std::move(edges));
}

TEST(GraphAnswer, EveryLimitGivesTheAnswerOfMeasuringEachCandidate) {
  const ConsoleGraph graph = generated_graph();
  const std::size_t whole = literal_graph_answer("g1", graph, SIZE_MAX).dump().size();
  for (std::size_t limit : {std::size_t{0}, std::size_t{200}, std::size_t{400}, std::size_t{700}, std::size_t{1000},
                            std::size_t{1500}, std::size_t{2500}, whole / 2, whole - 1, whole, whole + 1}) {
    const json expected = literal_graph_answer("g1", graph, limit);
    EXPECT_EQ(agent::graph_answer("g1", graph, limit), expected) << "limit " << limit;
  }
  EXPECT_FALSE(agent::graph_answer("g1", graph, whole).contains("truncated"));
  EXPECT_EQ(agent::graph_answer("g1", graph, whole - 1)["truncated"], true);
}

TEST(GraphAnswer, HalvesDownToOneNodeWhichIsSentWhateverItsSize) {
  std::vector<backend::NodeRow> nodes;
  for (int i = 0; i < 10; ++i) nodes.push_back(node("n" + std::to_string(i)));
  const json answer = agent::graph_answer("g", graph_of(nodes, {}), 0);
  EXPECT_EQ(answer["kept"], 1);
  EXPECT_EQ(answer["total_nodes"], 10);
  EXPECT_EQ(answer["nodes"].size(), 1u);

  // Three nodes: the first candidate keeps one and goes out at once.
  std::vector<backend::EdgeRow> many(300, edge("a", "b", "IMPORTS"));
  const json three = agent::graph_answer("g", graph_of({node("a"), node("b"), node("c")}, many), 5000);
  EXPECT_EQ(three.value("kept", 0), 1);
  EXPECT_EQ(three["edges"].size(), 0u);
}

TEST(GraphAnswer, TheCutDownGraphKeepsTheMostCalledAndOnlyCallsBetweenThem) {
  // c is called twice; a and d once each (a tie kept in row order); b never.
  ConsoleGraph graph = graph_of({node("a"), node("b"), node("c"), node("d")},
                                {edge("a", "c"), edge("b", "c"), edge("c", "d"), edge("d", "a"),
                                 edge("a", "c", "IMPORTS"), edge("c", "a", "calls")});
  const json expected = json::parse(
      R"({"edges":[{"from":"a","kind":"CALLS","to":"c"}],"id":"g","kept":2,)"
      R"("nodes":[{"file":"src/a.py","id":"c","kind":"FUNCTION","name":"c"},)"
      R"({"file":"src/a.py","id":"a","kind":"FUNCTION","name":"a"}],"total_nodes":4,"truncated":true,)"
      R"("type":"graph_response"})");
  EXPECT_EQ(agent::graph_answer("g", graph, expected.dump().size()), expected);
  const json one = agent::graph_answer("g", graph, expected.dump().size() - 1);
  EXPECT_EQ(one["kept"], 1);
  EXPECT_EQ(one["nodes"][0]["id"], "c");
  EXPECT_EQ(one["edges"], json::array());
}

TEST(GraphAnswer, TheWholeGraphCarriesEveryEdgeAndPathsWithoutTheStoredPrefix) {
  const json answer =
      agent::graph_answer("g7", graph_of({node("a", "FILE", "./src/a.py"), node("m", "MODULE", "")},
                                         {edge("a", "m", "IMPORTS"), edge("a", "zz")}));
  EXPECT_EQ(answer.dump(),
            R"({"edges":[{"from":"a","kind":"IMPORTS","to":"m"},{"from":"a","kind":"CALLS","to":"zz"}],"id":"g7",)"
            R"("nodes":[{"file":"src/a.py","id":"a","kind":"FILE","name":"a"},{"id":"m","kind":"MODULE","name":"m"}],)"
            R"("type":"graph_response"})");
  EXPECT_EQ(agent::graph_answer("g8", graph_of({}, {})).dump(),
            R"({"edges":[],"id":"g8","nodes":[],"type":"graph_response"})");
}

TEST(GraphAnswer, InvalidUtf8IsRepairedSoTheAnswerCanBeWritten) {
  const json answer = agent::graph_answer("g", graph_of({node("a", "FUNCTION", "./x.py", "bad\xff")}, {}));
  EXPECT_NO_THROW((void)answer.dump());
  EXPECT_EQ(answer["nodes"][0]["name"], "bad\xef\xbf\xbd");
}

TEST(GraphAnswers, AFailedNodeQueryIsTheErrorAnswer) {
  ConsoleGraph failed{{}, {edge("a", "b")}, "store closed"};
  EXPECT_EQ(agent::graph_answer("g", failed).dump(),
            R"({"edges":[],"error":"query_all_nodes failed: store closed","id":"g","nodes":[],"type":"graph_response"})");
  EXPECT_EQ(agent::summary_answer("s", failed).dump(),
            R"({"entry_points":[],"error":"query_all_nodes failed: store closed","id":"s","languages":[],)"
            R"("patterns":[],"stats":{"classes":0,"edges":0,"files":0,"functions":0,"methods":0,"nodes":0},)"
            R"("top_called":[],"type":"summary_response"})");
  // A server whose graph is not open answers the same way.
  auto state = std::make_shared<mcp::McpServerState>();
  const json answer = agent::summary_response(state, "s2");
  EXPECT_TRUE(answer["error"].get<std::string>().starts_with("query_all_nodes failed: ")) << answer.dump();
  EXPECT_EQ(agent::graph_response(state, "g2")["nodes"], json::array());
}

TEST(CallGraphRules, CutDownEdgesAreCallsBetweenRetainedNodes) {
  agent::RetainedIds retained{"a", "b"};
  EXPECT_TRUE(agent::keeps_call_edge(edge("a", "b"), retained));
  EXPECT_FALSE(agent::keeps_call_edge(edge("a", "c"), retained));
  EXPECT_FALSE(agent::keeps_call_edge(edge("a", "b", "IMPORTS"), retained));
  EXPECT_FALSE(agent::keeps_call_edge(edge("a", "b", "Calls"), retained));
  EXPECT_FALSE(agent::keeps_call_edge(edge("a", "b"), {}));
}

TEST(Summary, EntryPointsAndTopCalledFollowTheCallCounts) {
  ConsoleGraph graph = graph_of(
      {node("main"), node("two"), node("self"), node("klass", "CLASS"), node("lower", "function"), node("m", "METHOD"),
       node("callee", "FUNCTION", "./lib/c.rs", "old"), node("callee", "FUNCTION", "", "new")},
      {edge("main", "callee"), edge("main", "callee"), edge("main", "callee"),   // three calls to one callee
       edge("two", "callee"), edge("two", "x1"),                                  // only two
       edge("self", "self"), edge("self", "x1"), edge("self", "x2"),             // calls itself
       edge("klass", "x1"), edge("klass", "x2"), edge("klass", "x3"),            // a class
       edge("lower", "x1"), edge("lower", "x2"), edge("lower", "x3"),            // lower-case label
       edge("m", "x1"), edge("m", "x2"), edge("m", "x3"), edge("m", "ghost", "IMPORTS")});
  const json summary = agent::summary_answer("s", graph);
  EXPECT_EQ(summary["entry_points"],
            json::parse(R"([{"file":"src/a.py","id":"main","line":3,"name":"main"},)"
                        R"({"file":"src/a.py","id":"m","line":3,"name":"m"}])"));
  // x1..x3 have no node rows and take no place; the later "callee" row wins.
  EXPECT_EQ(summary["top_called"],
            json::parse(R"([{"calls":4,"file":"","id":"callee","kind":"FUNCTION","line":3,"name":"new"},)"
                        R"({"calls":1,"file":"src/a.py","id":"self","kind":"FUNCTION","line":3,"name":"self"}])"));
  EXPECT_EQ(summary["top_called"][0].dump(),
            R"({"calls":4,"file":"","id":"callee","kind":"FUNCTION","line":3,"name":"new"})");

  const json no_calls = agent::summary_answer("s", graph_of({node("a")}, {edge("a", "b", "IMPORTS")}));
  EXPECT_EQ(no_calls["entry_points"], json::array());
  EXPECT_EQ(no_calls["top_called"], json::array());
}

TEST(Summary, StatsAndLanguagesCountKindsAndFileExtensions) {
  const json summary = agent::summary_answer(
      "s", graph_of({node("f1", "FILE", "./src/Makefile"), node("f2", "FILE", "./lib/a.test.ts"),
                     node("f3", "FILE", "./web/b.ts"), node("f4", "FILE", "./docs/NOTES.TXT"),
                     node("f5", "FILE", "./a.b/c"), node("c", "CLASS"), node("s", "STRUCT"), node("m", "METHOD")},
                    {edge("m", "c"), edge("m", "s", "IMPORTS")}));
  EXPECT_EQ(summary["stats"],
            json::parse(R"({"classes":2,"edges":2,"files":5,"functions":0,"methods":1,"nodes":8})"));
  EXPECT_EQ(summary["languages"],
            json::parse(R"([{"count":2,"ext":"ts"},{"count":1,"ext":"b/c"},{"count":1,"ext":"src/makefile"},)"
                        R"({"count":1,"ext":"txt"}])"));
}

struct HintCase {
  std::vector<std::pair<std::string, std::string>> nodes;  // (name, path)
  std::vector<std::string> labels;
};

TEST(Summary, PatternHintsListInTableOrder) {
  const std::vector<HintCase> cases{
      {{{"MAIN", "./x.rs"}}, {}},
      {{{"Main", "./x.rs"}}, {"Entry point"}},
      {{{"f", "./src/latest/util.rs"}}, {"Test suite"}},
      {{{"f", "./src/Test/util.rs"}}, {}},
      {{{"f", "./app/models.py"}, {"g", "./api/users.ts"}}, {"Data models", "API layer"}},
      {{{"f", "./src/handlers/a.go"}, {"g", "./src/service/b.go"}, {"h", "./controllers/c.rb"}},
       {"API layer", "Service layer", "MVC controllers"}},
      {{{"f", "./src/core/a.rs"}, {"g", "./src/port/b.rs"}}, {"Hexagonal hint"}},
      {{{"f", "./src/core/a.rs"}}, {"Domain core"}},
      {{{"main", "./spec/core/a_spec.rb"}}, {"Entry point", "Test suite", "Domain core"}},
  };
  for (const auto& c : cases) {
    std::vector<backend::NodeRow> nodes;
    for (const auto& [name, path] : c.nodes) nodes.push_back(node(name, "FUNCTION", path, name));
    const json patterns = agent::summary_answer("s", graph_of(nodes, {}))["patterns"];
    std::vector<std::string> labels;
    for (const auto& p : patterns) labels.push_back(p["label"]);
    EXPECT_EQ(labels, c.labels) << c.nodes.front().second;
  }
  EXPECT_EQ(agent::summary_answer("s", graph_of({node("Main")}, {}))["patterns"].dump(),
            R"([{"detail":"main function present","label":"Entry point"}])");
}

}  // namespace
