// `code_config_deps`: the two-hop walk, first-edge hops, secrets by name,
// missing target nodes, the depth rule and the handler on a real store.
#include "tools/analysis/config_deps.h"

#include <gtest/gtest.h>

#include "tools/analysis/analysis_graph.h"

namespace {

using analysis_testing::edge;
using analysis_testing::node;
using backend::EdgeRow;
using backend::NodeRow;
using handlers_analysis::render_config_deps;
using nlohmann::json;

// The columns are id, name, kind, file, first line and last line. No row has the id "missing",
// though an edge below points to it.
const std::vector<NodeRow> kNodes = {
    {"f", "connect", "FUNCTION", "a.py", 0, 9},  {"g", "auth", "FUNCTION", "a.py", 10, 19},
    {"h", "deep", "FUNCTION", "b.py", 0, 3},     {"e1", "DATABASE_URL", "envvar", "", 0, 0},
    {"e2", "API_KEY", "envvar", "", 0, 0},       {"e3", "LOG_LEVEL", "envvar", "", 0, 0},
    {"c1", "db.pool", "configkey", "", 0, 0},    {"only", "lonely", "FUNCTION", "c.py", 0, 1},
    {"e4", "TOKEN", "envvar", "", 0, 0},
};

// The order of the rows matters: g's edge to c1 stands before f's, and g's first read of e2 stands
// before the call that reaches g. The edge from h back to f closes a cycle, so the walk must not
// follow calls for ever.
const std::vector<EdgeRow> kEdges = {
    {"g", "e2", "READS_ENV_VAR", 0},   {"f", "g", "CALLS", 0},         {"f", "e1", "READS_ENV_VAR", 0},
    {"g", "e2", "REFERENCES_SECRET", 0}, {"g", "h", "CALLS", 0},       {"h", "e3", "READS_ENV_VAR", 0},
    {"h", "missing", "READS_CONFIG", 0}, {"g", "c1", "READS_CONFIG", 0}, {"f", "c1", "READS_CONFIG", 0},
    {"h", "f", "CALLS", 0},            {"only", "e4", "REFERENCES_SECRET", 0},
};

// From f the walk reaches g at 1 hop and h at 2. API_KEY has two edges from g but is listed once,
// the REFERENCES_SECRET one adding the mark. Both g and f read db.pool, and g's earlier edge makes
// it 1 hop although f reads it directly. A target without a row is shown by its id. The keys are
// not in edge order: the edge to "missing" precedes those to c1, yet db.pool is printed first.
TEST(ConfigDeps, TwoHopsSecretsAndFirstEdgeHops) {
  EXPECT_EQ(render_config_deps("connect", 2, kNodes, kEdges),
            "🔐 CONFIG DEPS: 'connect' (callees ≤ 2 hops)\n──────────────────────────────────────────────────\n"
            "\nEnv vars:\n"
            "  - API_KEY [secret] (via callee, 1 hop)\n"
            "  - DATABASE_URL\n"
            "  - LOG_LEVEL (via callee, 2 hop)\n"
            "\nConfig keys:\n"
            "  - db.pool (via callee, 1 hop)\n"  // the callee's edge comes first
            "  - missing (via callee, 2 hop)\n"
            "\n⚠ 1 secret-looking key(s) flagged — names only, no values.\n");
  // One hop stops at g, so what h reads is gone, and the header says "hop" in the singular.
  const std::string one_hop = render_config_deps("connect", 1, kNodes, kEdges);
  EXPECT_TRUE(one_hop.starts_with("🔐 CONFIG DEPS: 'connect' (callees ≤ 1 hop)\n")) << one_hop;
  EXPECT_EQ(one_hop.find("LOG_LEVEL"), std::string::npos);
}

// The only edge of `lonely` is a REFERENCES_SECRET to TOKEN. That alone does not count as a read,
// so the answer is the text for nothing read, which differs from the one for an unknown name.
TEST(ConfigDeps, NothingReadAndUnknownSymbol) {
  EXPECT_EQ(render_config_deps("lonely", 2, kNodes, kEdges),
            "'lonely' (and its callees within 2 hops) reads no env vars or config keys.");
  EXPECT_EQ(render_config_deps("nope", 1, kNodes, kEdges), "No symbol named 'nope' in the graph.");
}

// The only key lies two calls away, at the end of f, g, h, so the depth used decides whether it is
// found.
TEST(ConfigDepsOnStore, DepthRuleAndArguments) {
  analysis_testing::AnalysisGraph graph({node("f", "connect", "FUNCTION", "a.py", 0, 9),
                                         node("g", "helper", "FUNCTION", "a.py", 10, 19),
                                         node("h", "deep", "FUNCTION", "a.py", 20, 29),
                                         node("e1", "API_KEY", "envvar", "a.py", 0, 0)},
                                        {edge("f", "g"), edge("g", "h"),
                                         edge("h", "e1", parser::EdgeRelation::ReadsEnvVar)});
  struct Case {
    json depth;
    const char* header;
  };
  // Depth 0 is raised to 1, which stops at `helper` and finds nothing, hence the "within" wording.
  // 7 is cut to 2, and a negative, fractional or string depth is read as 2 rather than refused.
  for (const Case& c : std::vector<Case>{{json(0), "within 1 hop)"},
                                          {json(7), "≤ 2 hops)"},
                                          {json(-1), "≤ 2 hops)"},
                                          {json(1.5), "≤ 2 hops)"},
                                          {json("1"), "≤ 2 hops)"}}) {
    auto text = graph.call(handlers_analysis::handle_code_config_deps, json{{"name", "connect"}, {"depth", c.depth}});
    ASSERT_TRUE(text) << text.error();
    EXPECT_NE(text->find(c.header), std::string::npos) << c.depth.dump() << "\n" << *text;
  }
  // With no depth given the walk still goes two hops, and `symbol` serves as well as `name`.
  auto deep = graph.call(handlers_analysis::handle_code_config_deps, json{{"symbol", "connect"}});
  EXPECT_NE(deep->find("  - API_KEY (via callee, 2 hop)\n"), std::string::npos) << *deep;
  // A `symbol` of the wrong type is an error even beside a usable `name`; there is no falling
  // back.
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_config_deps, json{{"symbol", 1}, {"name", "connect"}}).error(),
            "Missing 'symbol' argument");
}

}  // namespace
