/*
 * Checks the path from a report graph to a Mermaid text written by a language model, with a local
 * fake HTTP service in the model's place. Environment variables give the switch, the address and
 * the model name, so each test sets them through scoped objects before it calls ai_diagram. That
 * call builds a prompt from the graph, posts it, and takes the diagram out of the reply. The
 * prompt builder, the extraction and the line filter are also tested directly, without HTTP.
 */
#include "reports/diagrams/ai_diagrams.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/fake_http_service.h"

namespace diagrams_ai {
namespace {

using reports_testing::FakeHttpService;
using reports_testing::ScopedEnv;
using backend::EdgeRow;
using backend::NodeRow;

// Lets a test write its rows inline; row order matters to the ranking test, where ties are settled
// by it.
ReportGraph graph(const std::vector<NodeRow>& nodes, const std::vector<EdgeRow>& edges) {
  return ReportGraph::from_rows(nodes, edges);
}

NodeRow node(std::string id, std::string name = "n", std::string file = "src/a.rs") {
  return NodeRow{std::move(id), std::move(name), "FUNCTION", std::move(file), 0, 0};
}

// The smallest reply the client accepts: the diagram text sits under "response", and dump()
// escapes its newlines and quotes.
std::string reply_with(std::string_view text) { return nlohmann::json{{"response", text}, {"done", true}}.dump(); }

TEST(AiDiagrams, SwitchIsExactAndOffMeansNoRequest) {
  // The reply is a usable diagram, so a request sent by mistake would return a value and fail the
  // checks below.
  FakeHttpService model([](size_t) { return std::pair{200, reply_with("flowchart LR\nA-->B")}; });
  ScopedEnv url("CV_AI_DIAGRAMS_URL", model.base().c_str());
  // The match is on the whole text, case and spaces included: "TRUE" and " 1" leave the feature
  // off, while "1", "true" and "yes" are used as on in these tests.
  for (const char* value : {"TRUE", "on", "2", " 1"}) {
    ScopedEnv on("CV_AI_DIAGRAMS", value);
    EXPECT_FALSE(enabled()) << value;
    EXPECT_FALSE(ai_diagram("aiflow", graph({node("a")}, {})));
  }
  ScopedEnv on("CV_AI_DIAGRAMS", "yes");
  EXPECT_FALSE(ai_diagram("aiflow", graph({}, {})));  // empty graph: no request
  EXPECT_TRUE(model.requests().empty());
}

TEST(AiDiagrams, AsksTheGenerateEndpointAndRetriesOnce429) {
  // The first request gets 429 and the second a fenced diagram, so a result proves the retry. The
  // fence, the click line and the closing "Done." must all be gone from it.
  FakeHttpService model([](size_t index) {
    if (index == 0) return std::pair{429, std::string("{}")};
    return std::pair{200, reply_with("```mermaid\nflowchart LR\nA-->B\nclick A href \"https://x\"\n```\nDone.")};
  });
  // The three trailing slashes must not reach the request, whose path is checked to be exactly
  // /api/generate.
  const std::string base = model.base() + "///";
  ScopedEnv url("CV_AI_DIAGRAMS_URL", base.c_str());
  ScopedEnv on("CV_AI_DIAGRAMS", "1");
  ScopedEnv model_name("CV_AI_DIAGRAMS_MODEL", "m1");
  auto drawn = ai_diagram("userflow", graph({node("a")}, {}), {.backoff = std::chrono::milliseconds(10)});
  ASSERT_TRUE(drawn);
  EXPECT_EQ(*drawn, "flowchart LR\nA-->B\n");
  const auto requests = model.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/api/generate");
  const auto body = nlohmann::json::parse(requests[1].body);
  EXPECT_EQ(body["model"], "m1");
  EXPECT_EQ(body["stream"], false);
  // Compared as raw text because parsing into nlohmann::json sorts the keys and would hide their
  // order: num_predict would come before temperature.
  EXPECT_EQ(requests[1].body.substr(requests[1].body.find("\"options\"")),
            "\"options\":{\"temperature\":0.2,\"num_predict\":2048}}");
}

TEST(AiDiagrams, BadRepliesGiveNothing) {
  // The 429 here is repeated on the retry. The fenced reply fails because a sentence stands before
  // its fence; the test above accepts one that begins with the fence.
  const std::vector<std::pair<int, std::string>> replies = {
      {429, "{}"}, {500, "{}"}, {200, "not json"}, {200, "{\"other\":1}"},
      {200, reply_with("Here is the diagram:\n```mermaid\nflowchart LR\nA-->B\n```")},
      {200, reply_with("Sure graph TD; A-->B")}, {200, reply_with("flowchart LR\nA-->B onclick=alert(1)")}};
  for (const auto& [status, body] : replies) {
    // The service captures status and body by reference, which holds because it is destroyed at
    // the end of each pass, before they are.
    FakeHttpService model([&](size_t) { return std::pair{status, body}; });
    ScopedEnv url("CV_AI_DIAGRAMS_URL", model.base().c_str());
    ScopedEnv on("CV_AI_DIAGRAMS", "true");
    EXPECT_FALSE(ai_diagram("aiflow", graph({node("a")}, {}), {.backoff = std::chrono::milliseconds(1)})) << body;
  }
}

TEST(AiDiagrams, ExtractAndSanitize) {
  EXPECT_EQ(*extract_mermaid("graph TD\nx\nflowchart LR\nA-->B"), "flowchart LR\nA-->B");
  EXPECT_FALSE(extract_mermaid("no diagram here"));
  // Filtering works on whole lines and ignores case and indentation. "clicked-->C" stays, since
  // only the word click counts, while the data: line goes with its harmless A node.
  EXPECT_EQ(sanitize("flowchart LR\nA-->B\n  click A call evil()\n  CLICK B \"javascript:x\"\n<SCRIPT>\n"
                     "clicked-->C\nA[\"x\"] --> D[data:text/html]\n"),
            "flowchart LR\nA-->B\nclicked-->C\n");
}

TEST(AiDiagrams, PromptRanksSixtyProductionNodesByDegree) {
  std::vector<NodeRow> nodes;
  std::vector<EdgeRow> edges;
  for (int i = 0; i < 100; ++i) nodes.push_back(node(fmt::format("n{}", i), "x", "a/b/c.rs"));
  nodes.push_back(node("t1", "Test_parse"));
  nodes.push_back(node("t2", "helper", "src/tests/util.rs"));
  // The 61 edges start from 40 nodes: i = 0 to 39 covers n99 down to n60, and i = 40 to 60 covers
  // n99 to n79 again. All end at t1, which would rank first if test code were not left out.
  for (int i = 0; i < 61; ++i) edges.push_back({fmt::format("n{}", 99 - (i % 40)), "t1", "CALLS", 0});
  const std::string prompt = *build_prompt("aiflow", graph(nodes, edges));
  EXPECT_TRUE(prompt.starts_with("You are a software architect. You will produce a Mermaid diagram for the "
                                 "\"aiflow\" view of a real codebase.\n\nWHAT THIS VIEW SHOWS:\n"));
  EXPECT_TRUE(prompt.ends_with("flowchart LR\nempty[\"No aiflow entities detected\"]\n\nMERMAID:\n"));
  // Degree 2 for n79 to n99; ties keep the input order.
  EXPECT_NE(prompt.find("TOP CODE ENTITIES (id | name | kind | file):\n- n79 | x | FUNCTION | b/c.rs\n"),
            std::string::npos);
  EXPECT_EQ(prompt.find("Test_parse"), std::string::npos);
  EXPECT_EQ(prompt.find("util.rs"), std::string::npos);
  size_t entity_lines = 0, edge_lines = 0;
  for (size_t at = 0; (at = prompt.find("| FUNCTION |", at)) != std::string::npos; ++at) ++entity_lines;
  for (size_t at = 0; (at = prompt.find("| CALLS\n", at)) != std::string::npos; ++at) ++edge_lines;
  // The 60 places go to 21 nodes of degree 2, 19 of degree 1 (n60 to n78) and 20 of degree 0. Of
  // the 61 edges one is cut, and repeated pairs are not merged.
  EXPECT_EQ(entity_lines, 60u);
  EXPECT_EQ(edge_lines, 60u);
  EXPECT_FALSE(build_prompt("er", graph(nodes, edges)));
}

}  // namespace
}  // namespace diagrams_ai
