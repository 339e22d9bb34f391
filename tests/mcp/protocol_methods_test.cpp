// The MCP methods through ProtocolMethods: exact answers, the client
// label, resources and the -32603 failures.
#include "mcp/protocol_methods.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "index/index_progress.h"
#include "mcp/bounded_answer.h"
#include "backend/graph_generation.h"
#include "base/freed_memory.h"
#include "mcp/startup_answers.h"
#include "records/json_writer.h"
#include "support/eventually.h"

namespace {

struct Methods {
  mcp::McpServerState state;
  mcp::ToolTable tools;
  mcp::TableToolCatalogue catalogue;
  mcp::ProtocolMethods methods{state, {catalogue, tools, {}, [] { return std::string("declare const cvn: {};"); }}};

  std::string answer(const std::string& line) {
    auto request = mcp::read_request_line(line);
    EXPECT_TRUE(request.has_value()) << line;
    auto context = mcp::RequestContext::unlimited();
    return mcp::response_line(methods.handle_method(*request, context));
  }
};

struct MethodCase {
  std::string line;
  std::string expected;
};

class MethodAnswers : public ::testing::TestWithParam<MethodCase> {};

TEST_P(MethodAnswers, AnswerExactly) {
  Methods m;
  EXPECT_EQ(m.answer(GetParam().line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, MethodAnswers,
    ::testing::Values(
        MethodCase{R"({"jsonrpc":"2.0","id":1,"method":"notifications/initialized"})", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        MethodCase{R"({"jsonrpc":"2.0","id":"a","method":"initialized"})", R"({"jsonrpc":"2.0","id":"a","result":{}})"},
        // Method names are case-sensitive; an unknown one has JSON-RPC's own code.
        MethodCase{R"({"jsonrpc":"2.0","id":2,"method":"Initialize"})",
                   R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found: Initialize"}})"},
        MethodCase{R"({"jsonrpc":"2.0","id":2,"method":"prompts/list"})",
                   R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found: prompts/list"}})"},
        MethodCase{R"({"jsonrpc":"2.0","id":2,"method":"ping"})", R"({"jsonrpc":"2.0","id":2,"result":{}})"},
        MethodCase{R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})",
                   R"({"jsonrpc":"2.0","id":3,"result":{"resources":[{"description":"TypeScript declarations for all cvn.* wrappers available inside cvn_run. Fetch once and cache — types stay stable within a version.","mimeType":"text/x-typescript","name":"Corvane Code Mode API types","uri":"corvane://types/api.d.ts"}]}})"},
        MethodCase{R"({"jsonrpc":"2.0","id":4,"method":"resources/read","params":{"uri":"corvane://types/api.d.ts"}})",
                   R"({"jsonrpc":"2.0","id":4,"result":{"contents":[{"mimeType":"text/x-typescript","text":"declare const cvn: {};","uri":"corvane://types/api.d.ts"}]}})"},
        MethodCase{R"({"jsonrpc":"2.0","id":5,"method":"resources/read","params":{"uri":"corvane://types/API.d.ts"}})",
                   R"({"jsonrpc":"2.0","id":5,"error":{"code":-32603,"message":"Unknown resource: corvane://types/API.d.ts"}})"},
        MethodCase{R"({"jsonrpc":"2.0","id":6,"method":"resources/read","params":[1]})",
                   R"({"jsonrpc":"2.0","id":6,"error":{"code":-32603,"message":"Missing resource uri"}})"},
        MethodCase{R"({"jsonrpc":"2.0","id":7,"method":"resources/read"})",
                   R"({"jsonrpc":"2.0","id":7,"error":{"code":-32603,"message":"Missing params"}})"},
        MethodCase{R"({"jsonrpc":"2.0","id":8,"method":"tools/call"})",
                   R"({"jsonrpc":"2.0","id":8,"error":{"code":-32603,"message":"Missing params"}})"},
        MethodCase{R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":3}})",
                   R"({"jsonrpc":"2.0","id":9,"error":{"code":-32603,"message":"Missing tool name"}})"},
        MethodCase{R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"code_serch"}})",
                   R"({"jsonrpc":"2.0","id":10,"error":{"code":-32603,"message":"Unknown tool: code_serch"}})"},
        MethodCase{R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"code_get"}})",
                   R"({"jsonrpc":"2.0","id":11,"error":{"code":-32603,"message":"code_get is not available in this build yet: the code navigation tools are not built."}})"}));

TEST(Initialize, ResultKeysAndInstructionsAreExact) {
  Methods m;
  auto line = m.answer(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
  auto answer = nlohmann::json::parse(line);
  EXPECT_NE(line.find(R"("result":{"capabilities":{"resources":{"listChanged":false},"tools":{}},"instructions":)"),
            std::string::npos);
  EXPECT_EQ(answer["result"]["protocolVersion"], "2024-11-05");
  EXPECT_EQ(records::write_dynamic(answer["result"]["serverInfo"], false), R"({"name":"corvane","version":"0.9.183"})");
  std::string instructions = answer["result"]["instructions"];
  EXPECT_EQ(std::count(instructions.begin(), instructions.end(), '\n'), 5);
  EXPECT_TRUE(instructions.starts_with("Corvane code graph — mandatory session workflow:\n1. SESSION START:"));
  EXPECT_FALSE(instructions.ends_with("\n"));
  EXPECT_EQ(m.state.client_label.get(), "unknown");
}

TEST(Initialize, ClientLabelIsStoredOnce) {
  struct LabelCase {
    std::string client_info;
    std::string label;
  };
  for (const auto& c : std::vector<LabelCase>{{R"({"name":"claude-code","version":"1.2.3"})", "claude-code@1.2.3"},
                                              {R"({"name":7,"version":"1.2.3"})", "unknown@1.2.3"},
                                              {R"({"name":7})", "unknown"},
                                              {R"("text")", "unknown"}}) {
    Methods m;
    m.answer(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":)" + c.client_info + "}}");
    m.answer(R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"clientInfo":{"name":"other"}}})");
    EXPECT_EQ(m.state.client_label.get(), c.label) << c.client_info;
  }
}

TEST(ToolsList, ListsEveryTableNameWithNotBuiltDescriptions) {
  Methods m;
  auto answer = nlohmann::json::parse(m.answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
  const auto& tools = answer["result"]["tools"];
  ASSERT_EQ(tools.size(), 128u);
  EXPECT_EQ(tools[0]["name"], "code_overview");
  EXPECT_EQ(tools[0]["inputSchema"]["type"], "object");
}

}  // namespace

namespace {

// One tools/call of `tool` with `arguments` (a JSON object's text), as the
// response line the server writes.
std::string call_line(mcp::ProtocolMethods& methods, const std::string& tool, const std::string& arguments) {
  auto request = mcp::read_request_line(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
                                        R"(","arguments":)" + arguments + "}}");
  auto context = mcp::RequestContext::unlimited();
  return mcp::response_line(methods.handle_method(*request, context));
}

// A restarted server's call, held a second for the start-up index, has
// what it will read from the store read meanwhile; a call that does not
// wait reads nothing ahead.
// Whatever a call freed goes back to the system after it, off the call's
// own thread, so a session of many calls does not grow by each one.
TEST(ToolsCall, ACallIsFollowedByAGiveBackOfFreedMemoryOffItsThread) {
  Methods m;
  const std::uint64_t before = base::freed_memory_give_backs();
  m.answer(R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"code_get"}})");
  EXPECT_TRUE(testing_support::eventually(
      [&] {
        return base::freed_memory_give_backs() > before &&
               base::latest_give_back_thread() != std::this_thread::get_id();
      },
      std::chrono::seconds(60)));
}

TEST(ToolsCall, AWaitingCallOfAStoredGraphReadsAheadFirst) {
  mcp::McpServerState state;
  mcp::ToolTable tools;
  std::vector<std::string> steps;
  std::mutex steps_mutex;
  auto note = [&](std::string step) {
    std::lock_guard lock(steps_mutex);
    steps.push_back(std::move(step));
  };
  ASSERT_TRUE(tools.set_handler("code_callers", [&](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) {
    note("call");
    return mcp::ToolResult(std::string("answer"));
  }));
  mcp::TableToolCatalogue catalogue;
  mcp::ToolCallHooks hooks;
  hooks.read_ahead = [&](mcp::McpServerState&, std::string_view tool, const nlohmann::json& arguments) {
    note(fmt::format("ahead {} {}", tool, arguments.dump()));
  };
  mcp::ProtocolMethods methods{state, {catalogue, tools, hooks, {}}};
  auto call = [&] { return call_line(methods, "code_callers", R"({"name":"kfree"})"); };

  EXPECT_NE(call().find("answer"), std::string::npos);
  EXPECT_EQ(steps, (std::vector<std::string>{"call"}));
  steps.clear();
  state.startup.close(nullptr, /*stored_graph=*/true);
  EXPECT_NE(call().find("answer"), std::string::npos);
  EXPECT_EQ(steps, (std::vector<std::string>{R"(ahead code_callers {"name":"kfree"})", "call"}));
}

// A restarted server's answers from its stored graph, through the stages
// of its start: the check against the tree (how far it is), the files it
// found changed until the watcher has taken them in, and their linking;
// a failure (a name not found) says the same. Once all is done, none.
TEST(ToolsCall, AStoredGraphsAnswersSayWhatIsStillBeingCheckedOrTakenIn) {
  mcp::McpServerState state;
  mcp::ToolTable tools;
  ASSERT_TRUE(tools.set_handler("code_get", [](mcp::McpServerState&, const nlohmann::json& arguments,
                                                mcp::RequestContext&) {
    if (arguments.value("name", "") == "fresh")
      return mcp::ToolResult(std::unexpected(std::string("Function/class 'fresh' not found")));
    return mcp::ToolResult(std::string("// File: ./a.py:1-2"));
  }));
  mcp::TableToolCatalogue catalogue;
  mcp::ProtocolMethods methods{state, {catalogue, tools, {}, {}}};
  auto progress = std::make_shared<indexing::IndexProgress>();
  progress->set_phase(indexing::IndexProgress::Phase::Detecting);
  progress->begin_checking(40);
  for (int i = 0; i < 12; ++i) progress->count_checked();
  state.startup.close(progress, /*stored_graph=*/true);
  auto get = [&](const char* name) { return call_line(methods, "code_get", fmt::format(R"({{"name":"{}"}})", name)); };

  const std::string checking = "[The graph is being checked against the tree (12 of 40 files looked at)";
  EXPECT_NE(get("old").find(checking), std::string::npos) << get("old");
  const std::string missing = get("fresh");
  EXPECT_NE(missing.find("\"error\""), std::string::npos) << missing;
  EXPECT_NE(missing.find(checking), std::string::npos) << missing;
  // The walk may find more files than the last index had.
  for (int i = 0; i < 40; ++i) progress->count_checked();
  EXPECT_NE(get("old").find("checked against the tree (52 files looked at)"), std::string::npos) << get("old");

  // Found and handed over while the gate is still closed.
  progress->set_phase(indexing::IndexProgress::Phase::Done);
  state.changes_at_start->hand_over({"./a.py", "./b.py"}, {});
  EXPECT_NE(get("old").find("[Being re-indexed: ./a.py changed while no server ran"), std::string::npos) << get("old");
  EXPECT_NE(get("fresh").find("2 of 2 files that changed while no server ran are still being re-indexed"),
            std::string::npos)
      << get("fresh");
  state.startup.open();
  state.changes_at_start->taken_in("./a.py");
  EXPECT_NE(get("fresh").find("1 of 2 files"), std::string::npos) << get("fresh");
  state.changes_at_start->taken_in("./b.py");
  EXPECT_NE(get("old").find("[All 2 files that changed while no server ran are taken in; their calls across files "
                            "are still being linked"),
            std::string::npos)
      << get("old");
  state.changes_at_start->linked(true);
  EXPECT_EQ(get("old").find("no server ran"), std::string::npos) << get("old");
  EXPECT_EQ(get("fresh").find("no server ran"), std::string::npos) << get("fresh");
}

// The take-in and the linking move on while an answer reads the graph:
// the answer was read before they did, so it says what was still to come
// when it began, whatever the state by the time it is sent. The tool
// itself moves them on here, between its read and its return, the order
// in which a linking's last group lands after a callers answer read the
// callers.
TEST(ToolsCall, AnAnswerReadBeforeTheTakeInOrLinkingEndedStillSaysSo) {
  struct Case {
    const char* what;
    std::vector<std::string> taken_before;  // of ./a.py and ./b.py, before the call
    std::vector<std::string> taken_during;
    bool linked_during = false;
    const char* notice;
  };
  const Case cases[] = {
      {"the linking ends", {"./a.py", "./b.py"}, {}, true, "their calls across files are still being linked"},
      {"the last file is taken in and linked", {"./b.py"}, {"./a.py"}, true,
       "[Being re-indexed: ./a.py changed while no server ran"},
      {"the shown file is taken in", {}, {"./a.py"}, false, "[Being re-indexed: ./a.py changed while no server ran"},
  };
  for (const Case& c : cases) {
    mcp::McpServerState state;
    mcp::ToolTable tools;
    ASSERT_TRUE(tools.set_handler("code_callers", [&](mcp::McpServerState&, const nlohmann::json&,
                                                      mcp::RequestContext&) {
      const std::string read = "Callers of fresh: user (./a.py:4)";
      for (const std::string& key : c.taken_during) state.changes_at_start->taken_in(key);
      if (c.linked_during) state.changes_at_start->linked(true);
      return mcp::ToolResult(read);
    }));
    mcp::TableToolCatalogue catalogue;
    mcp::ProtocolMethods methods{state, {catalogue, tools, {}, {}}};
    auto progress = std::make_shared<indexing::IndexProgress>();
    progress->set_phase(indexing::IndexProgress::Phase::Done);
    state.startup.close(progress, /*stored_graph=*/true);
    state.changes_at_start->hand_over({"./a.py", "./b.py"}, {});
    state.startup.open();
    for (const std::string& key : c.taken_before) state.changes_at_start->taken_in(key);
    const std::string answer = call_line(methods, "code_callers", R"({"name":"fresh"})");
    EXPECT_NE(answer.find(c.notice), std::string::npos) << c.what << ": " << answer;
    // The next answer reads the graph as it is now.
    const std::string next = call_line(methods, "code_callers", R"({"name":"fresh"})");
    EXPECT_EQ(next.find("no server ran") == std::string::npos, c.linked_during) << c.what << ": " << next;
  }
}

// While the start-up index links, a path of a tool that answers from the
// part written but needs the whole node list answers with the progress
// text, as a tool that reads the whole graph does, never as an error.
TEST(ToolsCall, APathThatNeedsTheWholeListDuringTheLinkingAnswersWithTheProgress) {
  mcp::McpServerState state;
  mcp::ToolTable tools;
  ASSERT_TRUE(tools.set_handler("code_callers", [](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) {
    return mcp::ToolResult(std::unexpected(std::string(mcp::kDeferredNodeListText)));
  }));
  mcp::TableToolCatalogue catalogue;
  mcp::ProtocolMethods methods{state, {catalogue, tools, {}, {}}};
  auto progress = std::make_shared<indexing::IndexProgress>();
  progress->set_phase(indexing::IndexProgress::Phase::Linking);
  state.startup.close(progress);
  const std::string line = call_line(methods, "code_callers", R"({"name":"kfree"})");
  EXPECT_EQ(line.find("\"error\""), std::string::npos) << line;
  EXPECT_EQ(line.find("isError"), std::string::npos) << line;
  EXPECT_NE(line.find("The start-up index is still running"), std::string::npos) << line;
  EXPECT_NE(line.find("code_callers reads the whole graph and answers once the index is done"), std::string::npos)
      << line;
}

// An answer given while calls across files are linked says that links to
// other files may be missing: "no external callers" is not the code's truth
// then. While files are still written the notice says no more than that.
TEST(ToolsCall, AnAnswerDuringTheLinkingSaysLinksToOtherFilesMayBeMissing) {
  mcp::McpServerState state;
  mcp::ToolTable tools;
  ASSERT_TRUE(tools.set_handler("code_callers", [](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) {
    return mcp::ToolResult(std::string("No external callers found for 'kfree'."));
  }));
  mcp::TableToolCatalogue catalogue;
  mcp::ProtocolMethods methods{state, {catalogue, tools, {}, {}}};
  auto progress = std::make_shared<indexing::IndexProgress>();
  progress->begin_writing(2);
  state.startup.close(progress);
  const std::string missing = "callers and callees in other files may be missing";
  const std::string writing = call_line(methods, "code_callers", R"({"name":"kfree"})");
  EXPECT_NE(writing.find("this answer comes from the part of the graph written so far."), std::string::npos) << writing;
  EXPECT_EQ(writing.find(missing), std::string::npos) << writing;
  progress->set_phase(indexing::IndexProgress::Phase::Linking);
  const std::string linking = call_line(methods, "code_callers", R"({"name":"kfree"})");
  EXPECT_NE(linking.find("No external callers found for 'kfree'."), std::string::npos) << linking;
  EXPECT_NE(linking.find("linking calls across files"), std::string::npos) << linking;
  EXPECT_NE(linking.find(missing), std::string::npos) << linking;
}

// A lookup that fails while the index of an empty graph writes its files
// (its name may not be written yet) stays an error that says how far the
// index is.
TEST(ToolsCall, ALookupFailingDuringTheStartUpIndexSaysHowFarTheIndexIs) {
  mcp::McpServerState state;
  mcp::ToolTable tools;
  ASSERT_TRUE(tools.set_handler("code_signature", [](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) {
    return mcp::ToolResult(std::unexpected(std::string("Function/class 'late' not found")));
  }));
  mcp::TableToolCatalogue catalogue;
  mcp::ProtocolMethods methods{state, {catalogue, tools, {}, {}}};
  auto progress = std::make_shared<indexing::IndexProgress>();
  state.startup.close(progress);
  const std::string line = call_line(methods, "code_signature", R"({"name":"late"})");
  EXPECT_NE(line.find("\"error\""), std::string::npos) << line;
  EXPECT_NE(line.find("Function/class 'late' not found"), std::string::npos) << line;
  EXPECT_NE(line.find("[The start-up index is still running ("), std::string::npos) << line;
}

// A lookup of the part written whose read outlasts its bound answers with
// the progress and no error; the read goes on, and the same call asked
// again answers from it (once: the call after reads again).
TEST(ToolsCall, AStartUpLookupPastItsBoundAnswersWithTheProgressAndItsReadGoesOn) {
  mcp::McpServerState state;
  mcp::ToolTable tools;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> calls{0};
  ASSERT_TRUE(tools.set_handler("code_get", [&](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) {
    if (calls++ == 0) released.wait();  // the first read: slower than the bound
    return mcp::ToolResult(std::string("found it"));
  }));
  mcp::TableToolCatalogue catalogue;
  mcp::ProtocolMethods methods{state, {catalogue, tools, {}, {}}};
  auto progress = std::make_shared<indexing::IndexProgress>();
  progress->begin_writing(200);
  progress->count_written("./a.c");
  state.startup.close(progress);
  auto call = [&] { return call_line(methods, "code_get", R"({"name":"kfree"})"); };
  const std::string first = call();
  EXPECT_EQ(first.find("\"error\""), std::string::npos) << first;
  EXPECT_EQ(first.find("found it"), std::string::npos) << first;
  EXPECT_NE(first.find("The start-up index is still running (1 of 200 files indexed). code_get is still reading"),
            std::string::npos)
      << first;
  EXPECT_EQ(mcp::works_past_their_bound(), 1);
  release.set_value();
  const std::string second = call();
  EXPECT_NE(second.find("found it"), std::string::npos) << second;
  EXPECT_NE(second.find("this answer comes from the part of the graph written so far"), std::string::npos) << second;
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(mcp::works_past_their_bound(), 0);
  EXPECT_NE(call().find("found it"), std::string::npos);
  EXPECT_EQ(calls.load(), 2);
}

// Every answer a session gets counts for it, the progress that stood in
// for a lookup past its bound too; a read that went on is its own
// session's, counted there when it lands, and another agent asking the
// same reads for itself rather than take an answer counted for the first.
TEST(ToolsCall, ALookupPastItsBoundCountsEachAnswerForTheSessionThatGotIt) {
  mcp::McpServerState state;
  mcp::ToolTable tools;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> reads{0};
  ASSERT_TRUE(tools.set_handler("code_get", [&](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) {
    if (reads++ == 0) released.wait();
    return mcp::ToolResult(std::string("found it"));
  }));
  mcp::TableToolCatalogue catalogue;
  mcp::ProtocolMethods methods{state, {catalogue, tools, {}, {}}};
  auto progress = std::make_shared<indexing::IndexProgress>();
  progress->begin_writing(200);
  state.startup.close(progress);
  auto call = [&](std::uint64_t connection) {
    auto request = mcp::read_request_line(
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"code_get","arguments":{"name":"kref"}}})");
    mcp::RequestContext context(mcp::RequestContext::Clock::time_point::max(), connection);
    return mcp::response_line(methods.handle_method(*request, context));
  };
  auto calls_of = [&](std::uint64_t connection) { return state.sessions.account(connection).calls; };

  EXPECT_NE(call(1).find("code_get is still reading"), std::string::npos);
  EXPECT_EQ(calls_of(1), 1u);
  release.set_value();
  ASSERT_TRUE(testing_support::eventually([] { return mcp::works_past_their_bound() == 0; }));
  EXPECT_NE(call(2).find("found it"), std::string::npos);
  EXPECT_EQ(calls_of(2), 1u);
  EXPECT_EQ(reads.load(), 2);
  EXPECT_NE(call(1).find("found it"), std::string::npos);  // the read that went on
  EXPECT_EQ(reads.load(), 2);
  EXPECT_EQ(calls_of(1), 2u);
  EXPECT_EQ(calls_of(2), 1u);
}

// Once the index of an empty graph is done, the server reads the whole
// graph for its copies (a minute on a large tree). A lookup that waits for
// that read answers by its bound, saying so, and the same call asked again
// answers from its read unless the graph moved since (an edit): then it
// reads again. A tool that reads the whole graph is not run until the
// hand-over ends, and says why; afterwards calls run as usual.
TEST(ToolsCall, CallsDuringTheHandOverToTheWholeGraphAnswerByTheirBound) {
  mcp::McpServerState state;
  mcp::ToolTable tools;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> lookups{0};
  std::atomic<int> listings{0};
  ASSERT_TRUE(tools.set_handler("code_search", [&](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) {
    const int read = ++lookups;
    if (read <= 2) released.wait();  // waits for the whole node list
    return mcp::ToolResult(fmt::format("Found 3 matches (read {})", read));
  }));
  ASSERT_TRUE(tools.set_handler("code_overview", [&](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) {
    ++listings;
    return mcp::ToolResult(std::string("{\"files\": 2}"));
  }));
  mcp::TableToolCatalogue catalogue;
  mcp::ProtocolMethods methods{state, {catalogue, tools, {}, {}}};
  auto progress = std::make_shared<indexing::IndexProgress>();
  progress->begin_writing(2);
  progress->count_written("./a.c");
  progress->count_written("./b.c");
  progress->set_phase(indexing::IndexProgress::Phase::Done);
  state.startup.close(progress);
  state.startup.expect_hand_over();
  state.startup.open();

  const std::string first = call_line(methods, "code_search", R"({"query":"kfree"})");
  EXPECT_EQ(first.find("\"error\""), std::string::npos) << first;
  EXPECT_NE(first.find("The start-up index is done (2 files indexed) and the server is reading the whole graph "
                       "once. code_search is still reading it; the read goes on"),
            std::string::npos)
      << first;
  EXPECT_NE(call_line(methods, "code_search", R"({"query":"kmalloc"})").find("is still reading it"), std::string::npos);
  const std::string listing = call_line(methods, "code_overview", "{}");
  EXPECT_NE(listing.find("code_overview reads the whole graph and answers once it is read"), std::string::npos)
      << listing;
  EXPECT_EQ(listings.load(), 0);

  release.set_value();
  const std::string again = call_line(methods, "code_search", R"({"query":"kfree"})");
  EXPECT_NE(again.find("Found 3 matches (read 1)"), std::string::npos) << again;
  // Read before an edit, an answer kept is not the answer after it.
  (void)backend::bump_graph_generation();
  const std::string edited = call_line(methods, "code_search", R"({"query":"kmalloc"})");
  EXPECT_NE(edited.find("Found 3 matches (read 3)"), std::string::npos) << edited;
  state.startup.end_hand_over();
  EXPECT_NE(call_line(methods, "code_overview", "{}").find("files"), std::string::npos);
  EXPECT_EQ(listings.load(), 1);
  // The read of "kmalloc" begun before the edit was never asked for again:
  // it ends on its own thread once released, whenever that thread runs.
  EXPECT_TRUE(testing_support::eventually([] { return mcp::works_past_their_bound() == 0; }));
}

}  // namespace
