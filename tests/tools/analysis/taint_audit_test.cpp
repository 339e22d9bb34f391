// `code_taint_audit` on the embedded store: a route handler with a taint
// flow in a file two agents wrote gives one line per agent and per sink
// category; without provenance, nothing.
#include "tools/analysis/taint_audit.h"

#include <gtest/gtest.h>

#include "tools/analysis/analysis_graph.h"

namespace {

using analysis_testing::AnalysisGraph;
using analysis_testing::edge;
using analysis_testing::node;
using parser::EdgeRelation;

// Links the fixture's file node to an agent. The id carries the `author:agent:` prefix while
// `target_name` keeps the bare name, which the report prints. The id is built before the name is
// moved out.
parser::CodeEdge authored(std::string agent) {
  parser::CodeEdge e = edge("file", "author:agent:" + agent, EdgeRelation::AuthoredBy);
  e.target_name = std::move(agent);
  return e;
}

TEST(TaintAudit, OneLinePerAgentAndSink) {
  // `listUsers` and the route share the file's path, which ties them to its authors. The sink's
  // node name is the category shown in brackets. `helper` has no edges and adds no finding.
  const std::vector<parser::CodeNode> nodes = {
      node("file", "./src/r.ts", "FILE", "./src/r.ts"), node("route", "GET /users", "ROUTE", "./src/r.ts"),
      node("fn", "listUsers", "FUNCTION", "./src/r.ts", 2, 9), node("sink_sql", "sql_injection", "taint_sink", "./src/r.ts"),
      node("other", "helper", "FUNCTION", "./src/other.ts")};
  const std::vector<parser::CodeEdge> flows = {edge("route", "fn", EdgeRelation::HandlesRoute),
                                               edge("fn", "sink_sql", EdgeRelation::Taints)};

  // The same flow without authorship: the answer is an explanatory text, not an error.
  AnalysisGraph bare(nodes, flows);
  EXPECT_EQ(*bare.call(handlers_analysis::handle_code_taint_audit, nlohmann::json::object()),
            "No AI-written, internet-reachable tainted flows found. (Requires provenance, HANDLES_ROUTE handlers, and "
            "TAINTS edges — enable cross-file taint with CV_TAINT_INTERPROC for full coverage.)");

  std::vector<parser::CodeEdge> edges = flows;
  edges.push_back(authored("builder"));
  edges.push_back(authored("fixer"));
  AnalysisGraph written(nodes, edges);
  // Arguments that are an array instead of an object are accepted too.
  const std::string text = *written.call(handlers_analysis::handle_code_taint_audit, nlohmann::json::array());
  // One flow times two agents makes 2 findings. The lines are searched for one by one, so their
  // order is left open.
  EXPECT_TRUE(text.starts_with("2 AI-written, internet-reachable taint finding(s):\n")) << text;
  EXPECT_NE(text.find("  GET /users → listUsers  [sql_injection sink]  — AI-written by builder\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("  GET /users → listUsers  [sql_injection sink]  — AI-written by fixer\n"), std::string::npos)
      << text;
}

}  // namespace
