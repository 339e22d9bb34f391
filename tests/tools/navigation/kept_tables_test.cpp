// The listing tools served from the graph tables kept beside the snapshot:
// the same answers as the renderings over a fresh dump, answers that follow
// a write of the graph, synthetic nodes without a path left out of file
// listings and counts, and negative counts read as 0.
#include <gtest/gtest.h>

#include "backend/graph_generation.h"
#include "index/forwarding_graph_store.h"
#include "mcp/graph_tables.h"
#include "mcp/kept_copies.h"
#include "mcp/request_context.h"
#include "tools/navigation/register_tools.h"

#include "tools/navigation/dependency_map.h"
#include "tools/navigation/file_listing.h"
#include "tools/navigation/hand_made_graph.h"
#include "tools/navigation/hotspots.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/overview.h"
#include "tools/navigation/structure_view.h"
#include "tools/navigation/summary.h"
#include "tools/navigation/table_of_contents.h"

namespace {

using nav_testing::calls;
using nav_testing::node;
using nlohmann::json;

std::string text_of(const mcp::ToolResult& result) {
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.value_or("");
}

// Counts the reads of the whole graph made through it.
class CountingStore : public testing_support::ForwardingGraphStore {
 public:
  using ForwardingGraphStore::ForwardingGraphStore;
  int whole_graph_reads = 0;
  base::Result<std::vector<backend::NodeRow>> all_nodes() override {
    ++whole_graph_reads;
    return ForwardingGraphStore::all_nodes();
  }
  base::Result<std::vector<backend::EdgeRow>> all_edges() override {
    ++whole_graph_reads;
    return ForwardingGraphStore::all_edges();
  }
  base::Result<std::vector<backend::CallEdgeRow>> call_edges() override {
    ++whole_graph_reads;
    return ForwardingGraphStore::call_edges();
  }
};

// The parsed fixture with a few hand-made rows beside it: a taint sink
// without a path, a placeholder call target and a repeated id.
class KeptTables : public ::testing::Test {
 protected:
  void SetUp() override {
    nav_testing::store_graph(fixture.backend(),
                             {node("sink:command", "command", "taint_sink", ""),
                              node("z0", "./lib/extra.py", "FILE", "./lib/extra.py", 0, 30),
                              node("z1", "main", "FUNCTION", "./lib/extra.py", 1, 9),
                              node("z2", "helper", "FUNCTION", "./lib/extra.py", 10, 30)},
                             {calls("z1", "z2"), calls("z1", "call_nowhere"), calls("z1", "z2"), calls("z1", "z2"),
                              calls("z2", "sink:command")});
  }
  // On disk, as a server's graph is: its copies are carried in a file
  // beside the store.
  nav_testing::NavFixture fixture{nav_testing::fixture_files(), true};
  mcp::McpServerState& state = fixture.state();

  // Every navigation tool on the fixture's names, as (call, answer) texts.
  std::vector<std::string> answers(mcp::McpServerState& server) {
    static const std::vector<std::pair<std::string, json>> tool_calls = {
      {"code_overview", json::object()},
      {"code_summary", json::object()},
      {"code_structure", json::object()},
      {"code_structure", {{"summary", false}}},
      {"code_toc", {{"compact", false}}},
      {"code_map", {{"depth", 10}}},
      {"code_files", {{"fast", false}}},
      {"code_hotspots", {{"type", "called"}}},
      {"code_hotspots", {{"type", "large"}}},
      {"code_related", {{"name", "charge"}}},
      {"code_context", {{"name", "charge"}}},
      {"code_callers", {{"name", "charge"}}},
      {"code_callers", {{"name", "helper"}}},
      {"code_callees", {{"name", "process_payment"}}},
      {"code_callees", {{"name", "main"}}},
      {"code_get", {{"name", "charge"}}},
      {"code_search", {{"query", "pay"}}},
    };
    mcp::ToolTable table;
    handlers_core::register_navigation_tools(table);
    std::vector<std::string> out;
    for (const auto& [tool, arguments] : tool_calls) {
      auto context = mcp::RequestContext::unlimited();
      auto answer = mcp::dispatch_tool(table, server, tool, arguments, context);
      out.push_back(tool + " " + arguments.dump() + "\n" + (answer ? *answer : "error: " + answer.error()));
    }
    return out;
  }
  // A server over the same graph that keeps nothing yet.
  std::unique_ptr<mcp::McpServerState> fresh_server() {
    auto fresh = std::make_unique<mcp::McpServerState>();
    fresh->root = state.root;
    fresh->backend = state.backend;
    return fresh;
  }
  std::vector<std::string> fresh_answers() { return answers(*fresh_server()); }
  // An edit of lib/extra.py written to the store: helper renamed to
  // charge_twice, main's call kept.
  void rename_helper() {
    nav_testing::store_graph(fixture.backend(),
                             {node("z0", "./lib/extra.py", "FILE", "./lib/extra.py", 0, 30),
                              node("z1", "main", "FUNCTION", "./lib/extra.py", 1, 9),
                              node("z3", "charge_twice", "FUNCTION", "./lib/extra.py", 10, 30)},
                             {calls("z1", "z3")});
  }
};

TEST_F(KeptTables, AnswerAsTheRenderingsOfAFreshDump) {
  auto nodes = fixture.backend().all_nodes();
  auto edges = fixture.backend().all_edges();
  auto counts = fixture.backend().counts();
  ASSERT_TRUE(nodes && edges && counts);
  for (const char* type : {"called", "complex", "large", "other"})
    for (int limit : {0, 1, 3, 10, 1000}) {
      const json arguments = {{"type", type}, {"limit", limit}};
      EXPECT_EQ(text_of(handlers_core::handle_code_hotspots(state, arguments)),
                handlers_core::render_hotspots(type, limit, *nodes, *edges))
          << arguments.dump();
      // Asked twice, the kept ranking answers the same.
      EXPECT_EQ(text_of(handlers_core::handle_code_hotspots(state, arguments)),
                handlers_core::render_hotspots(type, limit, *nodes, *edges));
    }
  EXPECT_EQ(text_of(handlers_core::handle_code_summary(state, json::object())),
            handlers_core::render_summary(*nodes, *edges, *counts));
  EXPECT_EQ(text_of(handlers_core::handle_code_overview(state, json::object())),
            handlers_core::render_overview(*counts, *nodes, handlers_core::semantic_search_available(fixture.root())));
}

TEST_F(KeptTables, AWriteOfTheGraphIsSeenByTheNextCall) {
  const std::string before = text_of(handlers_core::handle_code_toc(state, {{"compact", false}}));
  EXPECT_NE(before.find("extra.py\n"), std::string::npos) << before;
  nav_testing::store_graph(fixture.backend(), {node("z0", "./lib/extra.py", "FILE", "./lib/extra.py", 0, 30),
                                               node("z3", "renamed", "FUNCTION", "./lib/extra.py", 1, 9)});
  // As the per-file pass does after its write.
  backend::bump_graph_generation();
  const std::string after = text_of(handlers_core::handle_code_toc(state, {{"compact", false}}));
  EXPECT_NE(after.find("renamed [2:10]"), std::string::npos) << after;
  EXPECT_EQ(after.find("helper"), std::string::npos) << after;
  EXPECT_NE(text_of(handlers_core::handle_code_structure(state, {{"summary", false}})).find("renamed"),
            std::string::npos);
}

// Every navigation tool's answer over what the server keeps (read ahead
// as a server does when it opens the graph, then rebuilt after an edit)
// is the answer of a server that keeps nothing yet.
TEST_F(KeptTables, KeptAnswersEqualThoseOfAFreshServerBeforeAndAfterAnEdit) {
  EXPECT_EQ(mcp::warm_graph_copies(state), mcp::WarmedFrom::Store);
  ASSERT_TRUE(state.graph_snapshot && state.graph_snapshot->has_call_graph);
  EXPECT_EQ(answers(state), fresh_answers());

  // An edit: a file's graph replaced (one definition renamed, its call
  // kept), then the generation moved as the per-file pass moves it.
  rename_helper();
  backend::bump_graph_generation();
  const std::vector<std::string> after = answers(state);
  EXPECT_EQ(after, fresh_answers());
  EXPECT_NE(after[14].find("charge_twice"), std::string::npos) << after[14];
}

// An edit the journal names by its file: every answer comes from copies
// patched with that file's rows, equal to a fresh server's; laid out whole
// for the kept copy file, they serve the next server the same way.
TEST_F(KeptTables, CopiesPatchedAfterAnEditAnswerAsAFreshServerAndAreCarriedOverWhole) {
  EXPECT_EQ(mcp::warm_graph_copies(state), mcp::WarmedFrom::Store);
  rename_helper();
  backend::bump_graph_generation_for_file("./lib/extra.py");
  const std::vector<std::string> after = answers(state);
  EXPECT_EQ(after, fresh_answers());
  ASSERT_TRUE(state.graph_snapshot && state.graph_snapshot->nodes->is_patched());
  EXPECT_TRUE(state.graph_snapshot->calls->is_patched());

  EXPECT_TRUE(mcp::refresh_kept_copy_file(state));
  EXPECT_FALSE(state.graph_snapshot->nodes->is_patched());
  EXPECT_EQ(answers(state), after);
  auto next = fresh_server();
  EXPECT_EQ(mcp::warm_graph_copies(*next), mcp::WarmedFrom::KeptCopy);
  EXPECT_EQ(answers(*next), after);
}

// The copies a server wrote beside the store serve the next server until
// the store is written; a damaged file is passed over.
TEST_F(KeptTables, CopiesCarriedToTheNextServerAnswerAsTheStoreUntilItIsWritten) {
  const auto path = mcp::kept_copy_path(fixture.backend());
  ASSERT_TRUE(path);
  EXPECT_EQ(mcp::warm_graph_copies(state), mcp::WarmedFrom::Store);
  ASSERT_TRUE(std::filesystem::exists(*path));
  const std::vector<std::string> built = answers(state);

  auto next = fresh_server();
  EXPECT_EQ(mcp::warm_graph_copies(*next), mcp::WarmedFrom::KeptCopy);
  EXPECT_EQ(answers(*next), built);
  // Warming again with everything current reads nothing.
  EXPECT_EQ(mcp::warm_graph_copies(*next), mcp::WarmedFrom::Nothing);

  // Another process's write: the stamp moves, this process's generation
  // does not, so only a new server sees it; that one must not take the
  // old file.
  rename_helper();
  auto after_write = fresh_server();
  EXPECT_EQ(mcp::warm_graph_copies(*after_write), mcp::WarmedFrom::Store);
  const std::vector<std::string> written = answers(*after_write);
  EXPECT_EQ(written, fresh_answers());
  EXPECT_NE(written, built);
  auto taken_again = fresh_server();
  EXPECT_EQ(mcp::warm_graph_copies(*taken_again), mcp::WarmedFrom::KeptCopy);
  EXPECT_EQ(answers(*taken_again), written);

  // A damaged file is rebuilt from the store and written anew.
  std::filesystem::resize_file(*path, std::filesystem::file_size(*path) / 2);
  auto after_damage = fresh_server();
  EXPECT_EQ(mcp::warm_graph_copies(*after_damage), mcp::WarmedFrom::Store);
  EXPECT_EQ(answers(*after_damage), written);
  auto repaired = fresh_server();
  EXPECT_EQ(mcp::warm_graph_copies(*repaired), mcp::WarmedFrom::KeptCopy);
}

// A first call of a server that finds the file, before any read ahead,
// takes every copy it needs from the file: none reads the whole graph.
TEST_F(KeptTables, FirstCallsOfTheNextServerReadNoRowOfTheGraph) {
  EXPECT_EQ(mcp::warm_graph_copies(state), mcp::WarmedFrom::Store);
  const std::vector<std::string> built = answers(state);
  mcp::ToolTable table;
  handlers_core::register_navigation_tools(table);
  // Each kind of copy asked for first by a server of its own.
  for (const auto& [tool, arguments] : std::vector<std::pair<std::string, json>>{
           {"code_callers", {{"name", "charge"}}}, {"code_get", {{"name", "charge"}}}, {"code_toc", json::object()}}) {
    SCOPED_TRACE(tool);
    auto counting = std::make_unique<CountingStore>(fixture.backend().store());
    CountingStore& reads = *counting;
    auto next = fresh_server();
    next->backend = std::make_shared<backend::Backend>(std::move(counting));
    auto context = mcp::RequestContext::unlimited();
    EXPECT_TRUE(mcp::dispatch_tool(table, *next, tool, arguments, context));
    EXPECT_EQ(answers(*next), built);
    EXPECT_EQ(reads.whole_graph_reads, 0);
  }
}

// Copies that calls rebuilt after a write are written for the next server
// once all three stand, and only then.
TEST_F(KeptTables, CopiesRebuiltAfterAWriteAreWrittenForTheNextServer) {
  EXPECT_EQ(mcp::warm_graph_copies(state), mcp::WarmedFrom::Store);
  EXPECT_FALSE(mcp::refresh_kept_copy_file(state));  // the file is current
  rename_helper();
  backend::bump_graph_generation();
  mcp::ToolTable table;
  handlers_core::register_navigation_tools(table);
  auto context = mcp::RequestContext::unlimited();
  ASSERT_TRUE(mcp::dispatch_tool(table, state, "code_get", {{"name", "charge"}}, context));
  EXPECT_FALSE(mcp::refresh_kept_copy_file(state));  // only the node list is rebuilt
  const std::vector<std::string> after = answers(state);
  EXPECT_TRUE(mcp::refresh_kept_copy_file(state));
  EXPECT_FALSE(mcp::refresh_kept_copy_file(state));
  auto next = fresh_server();
  EXPECT_EQ(mcp::warm_graph_copies(*next), mcp::WarmedFrom::KeptCopy);
  EXPECT_EQ(answers(*next), after);
}

TEST_F(KeptTables, NodesWithoutAPathAreInNoFileListingOrCount) {
  const std::string toc = text_of(handlers_core::handle_code_toc(state, json::object()));
  // The fixture's three files and lib/extra.py; the sink makes no fifth.
  EXPECT_NE(toc.find("Files: 4 |"), std::string::npos) << toc;
  EXPECT_EQ(toc.find("\n (1 symbols)"), std::string::npos) << toc;
  const std::string structure = text_of(handlers_core::handle_code_structure(state, json::object()));
  EXPECT_NE(structure.find(" in 4 files)"), std::string::npos) << structure;
  EXPECT_EQ(structure.find("taint_sink"), std::string::npos) << structure;
  const std::string map = text_of(handlers_core::handle_code_map(state, {{"depth", 10}}));
  EXPECT_NE(map.find("Total: 4 files,"), std::string::npos) << map;
  // The graph's file count beside the structure cache's (none scanned here).
  const std::string files = text_of(handlers_core::handle_code_files(state, {{"fast", false}}));
  EXPECT_NE(files.find("Indexed files (4):"), std::string::npos) << files;
}

// A negative offset is the first page; a negative limit takes every entry.
TEST_F(KeptTables, ANegativeOffsetIsTheFirstPage) {
  const std::string toc = text_of(handlers_core::handle_code_toc(state, {{"offset", -5}}));
  EXPECT_NE(toc.find("Showing: 1-4\n"), std::string::npos) << toc;
  EXPECT_EQ(text_of(handlers_core::handle_code_toc(state, {{"offset", -5}, {"limit", 2}})),
            text_of(handlers_core::handle_code_toc(state, {{"offset", 0}, {"limit", 2}})));
  EXPECT_NE(text_of(handlers_core::handle_code_toc(state, {{"limit", -1}})).find("Showing: 1-4\n"),
            std::string::npos);
  EXPECT_EQ(text_of(handlers_core::handle_code_hotspots(state, {{"limit", -3}})),
            text_of(handlers_core::handle_code_hotspots(state, {{"limit", 1000}})));
}

}  // namespace

// While the read ahead is taking the kept copy file in, a symbol lookup
// and a name's callers and callees answer from the store's rows of the
// name, as the copies would, rather than wait for that load (seconds for a
// large graph's file, where the rows of a name called from twenty thousand
// places take tenths); a lookup takes the file once the read ahead is over.
TEST_F(KeptTables, LookupsDuringTheReadAheadAnswerFromTheStoreAndLeaveTheFileToIt) {
  EXPECT_EQ(mcp::warm_graph_copies(state), mcp::WarmedFrom::Store);
  mcp::ToolTable table;
  handlers_core::register_navigation_tools(table);
  auto call = [&](mcp::McpServerState& server, const std::string& tool, const json& arguments) {
    auto context = mcp::RequestContext::unlimited();
    auto answer = mcp::dispatch_tool(table, server, tool, arguments, context);
    return answer ? *answer : "error: " + answer.error();
  };
  auto holds_node_list = [](mcp::McpServerState& server) {
    return server.graph_snapshot && server.graph_snapshot->nodes != nullptr;
  };
  const std::vector<std::pair<std::string, json>> by_name = {{"code_get", {{"name", "charge"}}},
                                                             {"code_signature", {{"name", "charge"}}},
                                                             {"code_callees", {{"name", "process_payment"}}},
                                                             {"code_callers", {{"name", "charge"}}}};
  auto next = fresh_server();
  next->copies_build.begin();
  for (const auto& [tool, arguments] : by_name) {
    SCOPED_TRACE(tool);
    EXPECT_EQ(call(*next, tool, arguments), call(state, tool, arguments));
    EXPECT_FALSE(holds_node_list(*next));
  }
  next->copies_build.end();

  auto after = fresh_server();
  EXPECT_EQ(call(*after, "code_get", {{"name", "charge"}}), call(state, "code_get", {{"name", "charge"}}));
  EXPECT_TRUE(holds_node_list(*after));
}
