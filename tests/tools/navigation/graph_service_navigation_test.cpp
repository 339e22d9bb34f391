// The navigation tools on the graph service: a server state whose Backend
// is a GraphServiceStore on the fake service, scripted to hold the same
// call-graph project the embedded store holds, must answer every tool
// call of the table word for word as the embedded store does. A service
// that fails or times out every statement must give each tool's empty-graph
// answer (the service's dumps never fail), not an error and not a crash.
//
// What the service holds is what its writer would leave there: the nodes in
// the order they were written (the dumps are ordered by internal id, i.e.
// creation order), and only CALLS edges between stored nodes (a call the
// parser left unresolved is never written as an edge on the service; the
// cross-file resolver links it later, as `resolve_calls` does here).
#include <chrono>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "support/graph_service_backend.h"
#include "support/graph_service_fake.h"
#include "tools/navigation/callees.h"
#include "tools/navigation/callers.h"
#include "tools/navigation/callers_callees_project.h"
#include "tools/navigation/file_listing.h"
#include "tools/navigation/structure_view.h"
#include "tools/navigation/symbol_search.h"
#include "tools/navigation/symbol_source.h"

namespace {

using graph_service_testing::bulk;
using graph_service_testing::FakeAction;
using graph_service_testing::FakeGraphService;
using graph_service_testing::integer;
using graph_service_testing::ReplyValue;
using graph_service_testing::rows_reply;
using graph_service_testing::ScriptedReplies;
using nlohmann::json;

using Handler = std::function<mcp::ToolResult(mcp::McpServerState&, const json&)>;

struct ToolCase {
  const char* tool;
  Handler handler;
  json arguments;
  // The answer lists a file's symbols in node-list order, which is each
  // store's own delivery order (the embedded store's by id, the service's
  // by creation); such answers hold the same lines, in either order.
  bool lists_in_store_order = false;
};

// The table both stores answer; names cover found, fuzzy and absent symbols,
// cross-file, same-file and test-file callers, and filtered listings.
const std::vector<ToolCase>& tool_cases() {
  static const std::vector<ToolCase> cases = {
      {"code_get", handlers_core::handle_code_get, {{"name", "validate"}}},
      {"code_get", handlers_core::handle_code_get, {{"name", "helper"}, {"verbose", true}}},
      {"code_get", handlers_core::handle_code_get, {{"name", "load"}, {"section", "signature"}}},
      {"code_get", handlers_core::handle_code_get, {{"name", "absent_symbol"}}},
      {"code_search", handlers_core::handle_code_search, {{"query", "parse"}}},
      {"code_search", handlers_core::handle_code_search, {{"query", "main"}, {"type", "function"}}},
      {"code_search", handlers_core::handle_code_search, {{"query", "e"}, {"limit", 2}}},
      {"code_search", handlers_core::handle_code_search, {{"query", "nothing_like_it"}}},
      {"code_callers", handlers_core::handle_code_callers, {{"name", "parse_config"}}},
      {"code_callers", handlers_core::handle_code_callers, {{"name", "helper"}}},
      {"code_callers", handlers_core::handle_code_callers, {{"name", "validate"}, {"file", "src/check.ts"}}},
      {"code_callers", handlers_core::handle_code_callers, {{"name", "checkParse"}}},
      {"code_callees", handlers_core::handle_code_callees, {{"name", "parse_config"}}},
      {"code_callees", handlers_core::handle_code_callees, {{"name", "main"}, {"file", "tools/run.py"}}},
      {"code_callees", handlers_core::handle_code_callees, {{"name", "validate"}}},
      {"code_structure", handlers_core::handle_code_structure, json::object()},
      {"code_structure", handlers_core::handle_code_structure, {{"summary", false}, {"path", "src"}}, true},
      {"code_files", handlers_core::handle_code_files, {{"fast", false}}},
      {"code_files", handlers_core::handle_code_files, {{"fast", false}, {"path", "tools"}}},
      {"code_files", handlers_core::handle_code_files, json::object()},
  };
  return cases;
}

// The answer text, or the error text marked as one, so a tool that answers
// on one store and fails on the other shows as a difference.
std::string answer(const ToolCase& c, mcp::McpServerState& state) {
  mcp::ToolResult result = c.handler(state, c.arguments);
  return result ? *result : "error: " + result.error();
}

// The answer with each run of "  - " entry lines sorted, headings kept in
// place, so entries still have to sit under their own file.
std::string entries_sorted(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  auto is_entry = [](const std::string& line) { return line.starts_with("  - "); };
  for (auto run = lines.begin(); run != lines.end();) {
    auto run_end = std::find_if_not(run, lines.end(), is_entry);
    std::sort(run, run_end);
    run = run_end == lines.end() ? run_end : run_end + 1;
  }
  std::string out;
  for (const std::string& line : lines) out += line + '\n';
  return out;
}

// Node ids in the order the indexer writes them: files in path order, each
// file's nodes in the parser's order.
std::unordered_map<std::string, std::size_t> write_order(const nav_testing::ProjectFiles& files) {
  std::unordered_map<std::string, std::size_t> order;
  for (const auto& [relative, content] : files) {
    auto parsed = parser::parse_source_file("./" + relative, content);
    EXPECT_TRUE(parsed) << relative;
    if (!parsed) continue;
    for (const auto& node : graph::build_file_graph(*parsed).nodes) order.emplace(node.id, order.size());
  }
  return order;
}

const char* const kAllNodes =
    "MATCH (n) RETURN n.id, n.name, labels(n), n.file_path, n.start_line, n.end_line ORDER BY id(n) SKIP 0 LIMIT 2000";
const char* const kCallEdges =
    "MATCH (a)-[r:CALLS]->(b) RETURN a.id, b.id, coalesce(r.call_line, 0) ORDER BY id(r) SKIP 0 LIMIT 5000";
const char* const kFilePaths = "MATCH (n:FILE) RETURN DISTINCT n.file_path";
// The callers tool asks the service directly when its snapshot has no
// caller of the name; the scripted graph then has none either, so the
// default empty reply is the true answer.
const char* const kCallersWithSites = "MATCH (caller)-[r:CALLS]->(callee) WHERE callee.name = ";
// Finding no caller, it reads the signature of each function of the name,
// which says whether it is a second name of another; the graph holds no
// second name, so the default empty reply is the true answer there too.
const char* const kNodeSignature = "MATCH (n {id: '";

// What the service holds for the embedded store's graph, as its replies.
ScriptedReplies replies_holding(const backend::Backend& embedded, const nav_testing::ProjectFiles& files) {
  auto nodes = embedded.all_nodes();
  auto edges = embedded.call_edges();
  auto paths = embedded.file_paths();
  EXPECT_TRUE(nodes && edges && paths);
  ScriptedReplies replies;
  if (!nodes || !edges || !paths) return replies;

  const auto order = write_order(files);
  auto position = [&](const backend::NodeRow& row) {
    auto found = order.find(row.id);
    return found == order.end() ? order.size() : found->second;
  };
  std::vector<backend::NodeRow> written = *nodes;
  std::ranges::stable_sort(written, {}, position);

  std::vector<std::vector<ReplyValue>> node_rows;
  std::unordered_set<std::string> stored;
  for (const backend::NodeRow& row : written) {
    stored.insert(row.id);
    node_rows.push_back({bulk(row.id), bulk(row.name), graph_service_testing::array({bulk(row.node_type)}),
                         bulk(row.file_path), integer(row.start_line), integer(row.end_line)});
  }
  std::vector<std::vector<ReplyValue>> edge_rows;
  for (const backend::CallEdgeRow& edge : *edges)
    if (stored.contains(edge.source) && stored.contains(edge.target))
      edge_rows.push_back({bulk(edge.source), bulk(edge.target), integer(edge.call_line)});
  // The service lists the paths of FILE nodes only; the embedded store
  // lists those of every node. Both sets are the same here.
  std::vector<std::vector<ReplyValue>> path_rows;
  for (const backend::NodeRow& row : written)
    if (row.node_type == "FILE") path_rows.push_back({bulk(row.file_path)});

  replies.on(kAllNodes, {rows_reply({"n.id", "n.name", "labels(n)", "n.file_path", "n.start_line", "n.end_line"},
                                    std::move(node_rows))});
  replies.on(kCallEdges, {rows_reply({"a.id", "b.id", "coalesce(r.call_line, 0)"}, std::move(edge_rows))});
  replies.on(kFilePaths, {rows_reply({"n.file_path"}, std::move(path_rows))});
  replies.ignore_reads_starting_with(kCallersWithSites);
  replies.ignore_reads_starting_with(kNodeSignature);
  return replies;
}

// A server state over the graph service at `port`, rooted at `root`.
std::shared_ptr<mcp::McpServerState> service_state(std::uint16_t port, const std::filesystem::path& root,
                                                   std::chrono::milliseconds timeout) {
  auto state = std::make_shared<mcp::McpServerState>();
  state->root = root;
  state->backend = std::make_shared<backend::Backend>(graph_service_testing::service_store(port, timeout));
  return state;
}

TEST(GraphServiceNavigation, ToolsAnswerAsOnTheEmbeddedStore) {
  nav_testing::CallGraphProject embedded;
  FakeGraphService fake;
  ScriptedReplies replies = replies_holding(embedded.backend(), nav_testing::call_graph_files());
  fake.answer_with(replies.script());
  auto service = service_state(fake.port(), embedded.root(), std::chrono::milliseconds(3000));
  ASSERT_TRUE(service->backend->is_graph_service());

  for (const ToolCase& c : tool_cases()) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments.dump());
    const std::string expected = answer(c, embedded.state());
    EXPECT_FALSE(expected.starts_with("error: ")) << expected;
    const std::string got = answer(c, *service);
    if (c.lists_in_store_order) {
      EXPECT_EQ(entries_sorted(got), entries_sorted(expected));
    }
    else EXPECT_EQ(got, expected);
  }
  EXPECT_EQ(replies.unscripted_reads(), std::vector<std::string>{});
  EXPECT_EQ(replies.unused(), std::vector<std::string>{});
}

// Every statement failing, or every reply arriving after the time-out: the
// service's dumps read as an empty graph, so each tool answers as it does
// on an empty embedded store (the project's files stay on disk).
TEST(GraphServiceNavigation, FailedOrTimedOutStatementsGiveTheEmptyGraphAnswers) {
  nav_testing::NavFixture empty{nav_testing::ProjectFiles{}};
  nav_testing::CallGraphProject project;
  // A listing that matches nothing says what its path is on disk: both
  // projects hold the folder asked for.
  std::filesystem::create_directories(empty.root() / "src");

  struct Outage {
    const char* name;
    FakeAction action;
    std::chrono::milliseconds timeout;
  };
  const Outage outages[] = {
      {"error reply", FakeAction::error("ERR graph is not available"), std::chrono::milliseconds(3000)},
      {"time-out", FakeAction::reply(graph_service_testing::statistics_reply()).after(std::chrono::milliseconds(400)),
       std::chrono::milliseconds(100)},
  };
  for (const Outage& outage : outages) {
    SCOPED_TRACE(outage.name);
    FakeGraphService fake;
    fake.answer_with([action = outage.action](std::string_view, std::size_t) { return action; });
    auto service = service_state(fake.port(), project.root(), outage.timeout);
    for (const ToolCase& c : tool_cases()) {
      SCOPED_TRACE(std::string(c.tool) + " " + c.arguments.dump());
      EXPECT_EQ(answer(c, *service), answer(c, empty.state()));
    }
    EXPECT_FALSE(fake.statements().empty());
  }
}

}  // namespace
