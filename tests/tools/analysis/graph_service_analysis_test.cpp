// The analysis tools on the graph service, against the scripted fake: the
// route trace's two statements word for word (values quoted), its layers
// as the service names them, a short reply sending it to the fallback; the
// type users' statement with and without its context filter; the tools
// that list every node (owners, type fallback, lineage) reading the
// service's node dump; the importers never asking the graph; the taint
// audit refusing the service; a failing service read as an empty graph.
#include <chrono>

#include <gtest/gtest.h>

#include "support/graph_service_backend.h"
#include "support/graph_service_fake.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tools/analysis/analysis_graph.h"
#include "tools/analysis/config_deps.h"
#include "tools/analysis/db_lineage_tool.h"
#include "tools/analysis/governance_tools.h"
#include "tools/analysis/importers.h"
#include "tools/analysis/route_trace.h"
#include "tools/analysis/taint_audit.h"
#include "tools/analysis/type_definition.h"
#include "tools/analysis/type_hierarchy_tool.h"
#include "tools/analysis/type_usages_tool.h"

namespace {

using graph_service_testing::array;
using graph_service_testing::bulk;
using graph_service_testing::FakeAction;
using graph_service_testing::FakeGraphService;
using graph_service_testing::integer;
using graph_service_testing::rows_reply;
using graph_service_testing::ScriptedReplies;
using nlohmann::json;

// The fake matches statements by their whole text, so a change to the columns, the ordering or the
// page size here has to follow the one the backend sends. The six columns are the ones node_dump
// heads its rows with. Only the page at SKIP 0 is scripted, which is enough for graphs of a few
// nodes against a page of 2000.
const char* const kAllNodes =
    "MATCH (n) RETURN n.id, n.name, labels(n), n.file_path, n.start_line, n.end_line ORDER BY id(n) SKIP 0 LIMIT 2000";
// Edge counterpart of kAllNodes, paged by 5000. Its columns fix the cell order of an edge row:
// source id, target id, relation.
const char* const kAllEdges = "MATCH (a)-[r]->(b) RETURN a.id, b.id, type(r) ORDER BY id(r) SKIP 0 LIMIT 5000";

// The port comes from a running fake, so the fake has to be built first. The root matters as much
// as the backend: CODEOWNERS and the source text are read from disk under it, while the nodes and
// edges come over the wire.
std::shared_ptr<mcp::McpServerState> service_state(std::uint16_t port, const std::filesystem::path& root) {
  auto state = std::make_shared<mcp::McpServerState>();
  state->root = root;
  state->backend = std::make_shared<backend::Backend>(graph_service_testing::service_store(port));
  return state;
}

// Each call gets a fresh context without limits, so one call in a test can't use up anything the
// next one needs.
mcp::ToolResult call(const mcp::ToolHandler& handler, mcp::McpServerState& state, const json& arguments) {
  auto context = mcp::RequestContext::unlimited();
  return handler(state, arguments, context);
}

// Each row must hold six cells in the order of kAllNodes. Labels are an array cell here, as
// opposed to the route and type statements below, whose replies carry them as one text such as
// [FUNCTION].
graph_service_testing::ReplyValue node_dump(std::vector<std::vector<graph_service_testing::ReplyValue>> rows) {
  return rows_reply({"n.id", "n.name", "labels(n)", "n.file_path", "n.start_line", "n.end_line"}, std::move(rows));
}

// The trace takes two steps: the first statement finds the handler by its role, and the name in
// that reply becomes the start of the second, which follows up to five calls.
TEST(GraphServiceAnalysis, RouteTraceStatementsAndLayers) {
  testing_support::TempDir dir;
  FakeGraphService fake;
  ScriptedReplies replies;
  // The route passed in is /users#x, yet the statement looks for /users alone; the report still
  // prints the route in full. The name it's has a quote in it on purpose, to force escaping in the
  // next statement.
  replies.on("MATCH (n) WHERE n.framework_role CONTAINS '/users' AND n.framework_role CONTAINS 'Get' RETURN n.name, "
             "n.file_path, n.start_line, labels(n) LIMIT 1",
             {rows_reply({"n.name", "n.file_path", "n.start_line", "labels(n)"},
                         {{bulk("it's"), bulk("./src/routes.ts"), integer(3), bulk("[FUNCTION]")}})});
  // On the wire the name reads it\'s, with one backslash; unescaped, the quote would end the
  // string early. The rows cover what a layer can be read from: Service and Repository come as
  // roles, User has an empty role and still has to show as MODEL, and the row of a single cell has
  // to vanish from the report.
  replies.on("MATCH path = (start {name: 'it\\'s'})-[:CALLS*1..5]->(called) RETURN called.name, called.file_path, "
             "called.start_line, labels(called), called.framework_role",
             {rows_reply({"called.name", "called.file_path", "called.start_line", "labels(called)", "called.framework_role"},
                         {{bulk("UserService.find"), bulk("./src/s.ts"), integer(1), bulk("[METHOD]"), bulk("Service")},
                          {bulk("UserRepo"), bulk("./src/r.ts"), integer(0), bulk("[CLASS]"), bulk("Repository")},
                          {bulk("User"), bulk("./src/m.ts"), integer(4), bulk("[CLASS]"), bulk("")},
                          {bulk("short row")}})});
  // A first row of fewer than four cells is no handler: the fallback runs.
  replies.on("MATCH (n) WHERE n.framework_role CONTAINS '/x\\\\\\'y' RETURN n.name, n.file_path, n.start_line, "
             "labels(n) LIMIT 1",
             {rows_reply({"n.name"}, {{bulk("half")}})});
  fake.answer_with(replies.script());
  auto state = service_state(fake.port(), dir.path());

  // Stored lines are zero-based and printed one higher, so the handler's 3 becomes 4 and
  // UserRepo's 0 becomes 1. The leading ./ is dropped from paths. The controller heads the flow
  // but isn't counted among the layers, which is why three of them are listed for four boxes.
  EXPECT_EQ(*call(handlers_analysis::handle_code_route_trace, *state, {{"route", "/users#x"}, {"method", "Get"}}),
            "🛤️  ROUTE TRACE\n──────────────────────────────────────────────────\n\nRoute: Get /users#x\n\n"
            "## Request Flow\n\n```\nHTTP Get /users#x\n  │\n  ▼\n[CONTROLLER] it's (src/routes.ts:4)\n  │\n  ▼\n"
            "[SERVICE] UserService.find (src/s.ts:2)\n  │\n  ▼\n[REPOSITORY] UserRepo (src/r.ts:1)\n  │\n  ▼\n"
            "[MODEL] User (src/m.ts:5)\n```\n\n## Layers Touched\n\n• service: 1 function(s)\n"
            "• repository: 1 function(s)\n• model: 1 function(s)\n");
  // The route here is /x\'y, a backslash followed by a quote. Both have to be escaped, so the
  // scripted statement holds three backslashes before the quote. With no method given, the second
  // CONTAINS is absent as well.
  const std::string fallback = *call(handlers_analysis::handle_code_route_trace, *state, {{"route", "/x\\'y"}});
  EXPECT_NE(fallback.find("[CONTROLLER] ❌ Handler not found"), std::string::npos) << fallback;
  // This check gives the fallback its meaning: had the statement been escaped differently, its
  // script would stay unused, and the "not found" text alone might not show it.
  EXPECT_EQ(replies.unused(), std::vector<std::string>{});
}

TEST(GraphServiceAnalysis, TypeUsersStatementAndFilter) {
  testing_support::TempDir dir;
  // Usages come from the graph and from a text search of the files, so the type has to be used on
  // disk too. This line is the same place as the graph row below.
  dir.write("src/a.ts", "function save(user: User) {}\n");
  FakeGraphService fake;
  ScriptedReplies replies;
  const auto users = rows_reply({"user.name", "user.file_path", "user.start_line", "labels(user)"},
                                {{bulk("save"), bulk("./src/a.ts"), integer(0), bulk("[FUNCTION]")}});
  // With no kind asked for, implementers and subtypes are users too.
  replies.on("MATCH (user)-[usage:USES_TYPE|EXTENDS|IMPLEMENTS]->(type {name: 'User'}) RETURN user.name, "
             "user.file_path, "
             "user.start_line, labels(user)",
             {users});
  // A specific kind narrows the relation to USES_TYPE and adds the context filter, because
  // extending or implementing a type is no return usage. The reply has headings and no rows, so it
  // is a valid empty answer and not a failure.
  replies.on("MATCH (user)-[usage:USES_TYPE]->(type {name: 'User'}) WHERE usage.context = 'return' RETURN "
             "user.name, user.file_path, user.start_line, labels(user)",
             {rows_reply({"user.name", "user.file_path", "user.start_line", "labels(user)"}, {})});
  fake.answer_with(replies.script());
  auto state = service_state(fake.port(), dir.path());
  testing_support::ScopedEnv env;
  // PATH is cut to two system folders, so that a program looked up by name can't come from a
  // folder of the developer's own and change the outcome.
  env.set("PATH", "/usr/bin:/bin");

  // The graph user and the search hit are one place: listed once.
  EXPECT_EQ(*call(handlers_analysis::handle_code_type_usages, *state, {{"name", "User"}, {"usage_kind", "all"}}),
            "TYPE USAGES\n\nType: User\nFilter: all only\n\nFound 1 usages:\n\n## • FUNCTION (1)\n"
            "  • src/a.ts:1 - save\n\n");
  // The search hit must be filtered as well as the graph: save takes a User as a parameter and
  // returns none, so the line that counted under "all" is no usage here.
  EXPECT_EQ(*call(handlers_analysis::handle_code_type_usages, *state, {{"name", "User"}, {"usage_kind", "return"}}),
            "TYPE USAGES\n\nType: User\nFilter: return only\n\n❌ No usages found.\n");
  EXPECT_EQ(replies.unused(), std::vector<std::string>{});
}

// Owners and type lookup have no statement of their own on the service; both work from the full
// node listing and then read the files under the root.
TEST(GraphServiceAnalysis, NodeDumpReadersImportersAndAudit) {
  testing_support::TempDir dir;
  dir.write("CODEOWNERS", "src/** @core\n");
  dir.write("src/geo.rs", "use std::fmt;\npub struct Point {\n    x: i32,\n}\n");
  FakeGraphService fake;
  ScriptedReplies replies;
  replies.on(kAllNodes, {node_dump({{bulk("p"), bulk("Point"), array({bulk("STRUCT")}), bulk("./src/geo.rs"),
                                     integer(1), integer(3)},
                                    {bulk("f"), bulk("geo.rs"), array({bulk("FILE")}), bulk("./src/geo.rs"), integer(0),
                                     integer(3)},
                                    {bulk("m"), bulk("main"), array({bulk("FUNCTION")}), bulk("./main.rs"), integer(0),
                                     integer(1)}})});
  fake.answer_with(replies.script());
  auto state = service_state(fake.port(), dir.path());
  testing_support::ScopedEnv env;
  env.set("PATH", "/usr/bin:/bin");

  EXPECT_EQ(*call(handlers_analysis::handle_code_owners, *state, json::object()),
            "CODEOWNERS (CODEOWNERS): 1 rule(s) over 2 source file(s)\n\nOwnership by file count:\n      1  @core\n\n"
            "  1 file(s) unowned (50% covered)\n");
  // The symbol is first turned into its file through the listing, and that path is then matched
  // against the rules.
  EXPECT_EQ(*call(handlers_analysis::handle_code_owners, *state, {{"symbol", "Point"}}),
            "Ownership of src/geo.rs\n  owners: @core\n  source: CODEOWNERS\n");
  // The service gives only the place and the kind; the text shown is cut from the file on disk, so
  // the node's span and the written source have to agree.
  EXPECT_EQ(*call(handlers_analysis::handle_code_type, *state, {{"name", "Point"}}),
            "📐 TYPE: 'Point'\n──────────────────────────────────────────────────\n\n"
            "// STRUCT in src/geo.rs\n\n   2 | pub struct Point {\n   3 |     x: i32,\n   4 | }");
  // The importers never ask the service: the text search answers.
  const std::string imports = *call(handlers_analysis::handle_code_imports, *state, {{"name", "fmt"}});
  EXPECT_NE(imports.find("Found 1 files importing 'fmt':\n\n  📄 src/geo.rs\n     → use std::fmt;\n"), std::string::npos)
      << imports;
  // The audit answers with an error and not with an empty report, which a reader could take for
  // "nothing found".
  EXPECT_EQ(call(handlers_analysis::handle_code_taint_audit, *state, json::object()).error(),
            "code_taint_audit is only available on the local Datalog backend.");
  // Covers the importers and the audit too: a read by either, other than the scripted node
  // listing, would show up here.
  EXPECT_EQ(replies.unscripted_reads(), std::vector<std::string>{});
}

// Every statement gets an error, yet the tools still succeed and answer as they would for a graph
// without nodes.
TEST(GraphServiceAnalysis, FailingServiceReadsAsAnEmptyGraph) {
  testing_support::TempDir dir;
  FakeGraphService fake;
  fake.answer_with([](std::string_view, std::size_t) { return FakeAction::error("ERR graph is not available"); });
  auto state = service_state(fake.port(), dir.path());
  testing_support::ScopedEnv env;
  env.set("PATH", "/usr/bin:/bin");
  const std::string trace = *call(handlers_analysis::handle_code_route_trace, *state, {{"route", "/users"}});
  EXPECT_NE(trace.find("[CONTROLLER] ❌ Handler not found"), std::string::npos) << trace;
  // The text search still runs when the graph fails, so the file must not mention User; otherwise
  // a hit would replace the empty answer. No usage_kind is passed, hence no Filter line.
  dir.write("a.ts", "let x = 1;\n");
  EXPECT_EQ(*call(handlers_analysis::handle_code_type_usages, *state, {{"name", "User"}}),
            "TYPE USAGES\n\nType: User\n\n❌ No usages found.\n");
  // Without this, the test would also pass if the tools never contacted the service at all.
  EXPECT_FALSE(fake.statements().empty());
}

// The tools that read whole listings answer on the service, holding the
// embedded store's graph, word for word as on the embedded store.
TEST(GraphServiceAnalysis, ListingToolsAnswerAsOnTheEmbeddedStore) {
  using analysis_testing::edge;
  using analysis_testing::node;
  using parser::EdgeRelation;
  testing_support::TempDir dir;
  // The last matching rule wins: files under src/ go to @core although * matches them too, and
  // main.py is left to @all.
  dir.write("CODEOWNERS", "* @all\nsrc/** @core\n");
  dir.write("src/db.py", "def load(db):\n    db.execute(\"SELECT * FROM users\")\n");
  dir.write("src/shape.ts", "interface Shape {}\nclass Base implements Shape {}\nclass Circle extends Base {}\n");
  // One graph feeds all five tools. main is linked to the environment variable and the key only
  // through load, and load has two edges to the same key under different relations. Base sits
  // between Shape and Circle, so its hierarchy has something on both sides.
  analysis_testing::AnalysisGraph embedded(
      {node("a_load", "load", "FUNCTION", "./src/db.py", 0, 1), node("b_env", "DB_URL", "envvar", "./src/db.py"),
       node("c_key", "db.password", "configkey", "./src/db.py"), node("d_shape", "Shape", "INTERFACE", "./src/shape.ts", 0, 0),
       node("e_base", "Base", "CLASS", "./src/shape.ts", 1, 1), node("f_circle", "Circle", "CLASS", "./src/shape.ts", 2, 2),
       node("g_main", "main", "FUNCTION", "./main.py", 0, 3)},
      {edge("g_main", "a_load"), edge("a_load", "b_env", EdgeRelation::ReadsEnvVar),
       edge("a_load", "c_key", EdgeRelation::ReadsConfig), edge("a_load", "c_key", EdgeRelation::ReferencesSecret),
       edge("e_base", "d_shape", EdgeRelation::Implements), edge("f_circle", "e_base", EdgeRelation::Extends)});
  // Both states must share one root, or the answers could differ because of the files and not
  // because of the backend.
  embedded.set_root(dir.path());

  // The rows for the fake are read back from the embedded store instead of being written out
  // again, so the two graphs can't drift apart and the order of the listing is kept.
  auto nodes = embedded.state().backend->all_nodes();
  auto edges = embedded.state().backend->all_edges();
  ASSERT_TRUE(nodes && edges);
  std::vector<std::vector<graph_service_testing::ReplyValue>> node_rows, edge_rows;
  // The cells follow the columns of kAllNodes. The store's single node type becomes a one-element
  // label array, the form in which the service lists labels.
  for (const auto& n : *nodes)
    node_rows.push_back({bulk(n.id), bulk(n.name), array({bulk(n.node_type)}), bulk(n.file_path), integer(n.start_line),
                         integer(n.end_line)});
  for (const auto& e : *edges) edge_rows.push_back({bulk(e.source), bulk(e.target), bulk(e.relation)});
  FakeGraphService fake;
  ScriptedReplies replies;
  replies.on(kAllNodes, {node_dump(std::move(node_rows))});
  replies.on(kAllEdges, {rows_reply({"a.id", "b.id", "type(r)"}, std::move(edge_rows))});
  fake.answer_with(replies.script());
  auto service = service_state(fake.port(), dir.path());

  struct Case {
    mcp::ToolHandler handler;
    json arguments;
  };
  // The arguments are chosen to reach into the graph: main needs its callee, Base has a neighbour
  // on either side, and Circle reaches Shape only by way of Base. The last two tools take no
  // arguments and cover the whole graph.
  const Case cases[] = {
      {handlers_analysis::handle_code_config_deps, {{"symbol", "main"}}},
      {handlers_analysis::handle_code_hierarchy, {{"name", "Base"}}},
      {handlers_analysis::handle_code_type_graph, {{"name", "Circle"}}},
      {handlers_analysis::handle_code_db_lineage, json::object()},
      {handlers_analysis::handle_code_owners, json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    auto context = mcp::RequestContext::unlimited();
    const mcp::ToolResult expected = c.handler(embedded.state(), c.arguments, context);
    // The embedded answer has to be a success first; two equal errors would otherwise pass the
    // comparison below.
    ASSERT_TRUE(expected) << expected.error();
    EXPECT_EQ(call(c.handler, *service, c.arguments), expected);
  }
  // Equal answers aren't enough: the five tools must also manage with the two listings alone,
  // without a further statement.
  EXPECT_EQ(replies.unscripted_reads(), std::vector<std::string>{});
}

}  // namespace
