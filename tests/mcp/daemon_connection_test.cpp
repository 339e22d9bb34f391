// One daemon connection over a real socket pair: answers until the client
// ends its input, and the daemon's account of it: requests in flight, the
// last activity, the one catch-up after a quiesce and the last tool call.
#include "mcp/daemon_connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/pipe_peer.h"
#include "mcp/protocol_methods.h"
#include "mcp/tool_catalogue.h"

namespace {

using namespace std::chrono_literals;

// Gives the line without its newline, which DaemonSide::send adds. The call carries no `arguments`
// at all.
std::string call_line(int id, const std::string& tool) {
  return nlohmann::json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}}}}.dump();
}

// The daemon's side of one connection on a thread; the test is the client.
struct DaemonSide {
  mcp::McpServerState state;
  mcp::ToolTable tools;
  mcp::TableToolCatalogue catalogue;
  // Written through the ToolCallClock while the connection is served on another thread and read by
  // the test, hence atomic. It stays 0 until a tool call is made.
  std::atomic<std::int64_t> last_tool_call{0};
  // One entry for each catch-up, holding the paths it was given, so the size tells how often it
  // ran.
  std::vector<std::vector<std::string>> catch_ups;
  std::unique_ptr<mcp::ProtocolMethods> methods;
  std::unique_ptr<mcp::ToolCallClock> clock;
  std::shared_ptr<mcp::DaemonRequestAccount> account;
  int client = -1, server = -1;
  std::future<void> served;
  std::unique_ptr<mcp_testing::LineSource> answers;

  // Handlers and the quiesce state are set before this call, because requests are served from here
  // on. The clock refers to `methods`, so that is built first. If the socket pair fails, the
  // ASSERT leaves only this function, and `served` stays invalid, which the destructor checks.
  void start() {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    client = pair[0], server = pair[1];
    answers = std::make_unique<mcp_testing::LineSource>(client);
    methods = std::make_unique<mcp::ProtocolMethods>(state, mcp::ProtocolServices{catalogue, tools, {}, {}});
    clock = std::make_unique<mcp::ToolCallClock>(*methods, last_tool_call);
    account = std::make_shared<mcp::DaemonRequestAccount>(state.quiesce, [this](const std::vector<std::string>& paths) {
      catch_ups.push_back(paths);
      return base::Status{};
    });
    served = std::async(std::launch::async, [this] { mcp::serve_daemon_connection(server, *clock, account, nullptr); });
  }
  void send(const std::string& line) { mcp_testing::write_text(client, line + "\n"); }
  nlohmann::json answer() {
    auto line = answers->next(5s);
    EXPECT_TRUE(line.has_value());
    return line ? nlohmann::json::parse(*line) : nlohmann::json();
  }
  // Ending the client's input lets the serving loop return, and without it the wait would not end.
  // The descriptors are closed only afterwards, so the thread never works on a closed one.
  ~DaemonSide() {
    if (served.valid()) {
      ::shutdown(client, SHUT_WR);
      served.wait();
    }
    ::close(server);
    ::close(client);
  }
};

TEST(DaemonConnection, FirstRequestAfterQuiesceCatchesUpOnceAndToolCallsAreTimed) {
  DaemonSide daemon;
  daemon.tools.set_handler("code_get", [](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&)
                                           -> mcp::ToolResult { return "ok"; });
  // Puts the daemon in the quiesced state with two paths pending before any request can arrive.
  daemon.state.quiesce->quiesced = true;
  daemon.state.quiesce->pending_paths = {"./a.py", "./b.py"};
  daemon.start();

  testing::internal::CaptureStderr();
  daemon.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
  EXPECT_EQ(daemon.answer()["id"], 1);
  // The notice is looked for once the answer has been read, so the catch-up must have been
  // announced before the first request was answered.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Resuming from quiesce — catching up 2 changed path(s)"),
            std::string::npos);
  EXPECT_FALSE(daemon.state.quiesce->quiesced);
  EXPECT_TRUE(daemon.state.quiesce->pending_paths.empty());
  EXPECT_EQ(daemon.last_tool_call, 0) << "initialize is no tool call";

  // A notification is never answered; the next line out is the call's.
  daemon.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  daemon.send(call_line(2, "code_get"));
  // Had the notification been answered, that line would be read here and the id would not be 2.
  auto call = daemon.answer();
  EXPECT_EQ(call["id"], 2);
  EXPECT_EQ(call["result"]["content"][0]["text"], "ok");
  EXPECT_GT(daemon.last_tool_call, 0);
  // Two requests and a notification have gone through, yet there is a single entry with both
  // paths: clearing the quiesced flag kept the later ones from catching up again.
  EXPECT_EQ(daemon.catch_ups, (std::vector<std::vector<std::string>>{{"./a.py", "./b.py"}}));
  EXPECT_GT(daemon.state.quiesce->last_activity_secs, 0u);

  // The client ends its input: the session ends, nothing more is written.
  ::shutdown(daemon.client, SHUT_WR);
  EXPECT_EQ(daemon.served.wait_for(5s), std::future_status::ready);
  ::close(daemon.server);
  // The descriptor is closed by hand so that the client sees the end of the stream. The -1 stops
  // the destructor from closing the same number again, which could by then belong to another file.
  daemon.server = -1;
  EXPECT_TRUE(daemon.answers->at_end(2s));
}

TEST(DaemonConnection, RequestInFlightKeepsTheDaemonBusyUntilItsAnswerIsMade) {
  DaemonSide daemon;
  std::promise<void> release;
  // A shared future can be copied along with the lambda, which a plain future would not allow.
  auto released = release.get_future().share();
  daemon.tools.set_handler("code_get", [released](mcp::McpServerState&, const nlohmann::json&,
                                                  mcp::RequestContext&) -> mcp::ToolResult {
    released.wait();
    return "done";
  });
  daemon.start();
  daemon.send(call_line(1, "code_get"));
  auto deadline = std::chrono::steady_clock::now() + 5s;
  // The request is taken up on the other thread at no fixed moment, so the count is polled. The
  // deadline turns a request that never arrives into a failed check instead of a hang.
  while (daemon.state.quiesce->in_flight == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(daemon.state.quiesce->in_flight, 1u);
  EXPECT_EQ(daemon.state.quiesce->last_activity_secs, 0u) << "set only when the request ends";
  release.set_value();
  EXPECT_EQ(daemon.answer()["id"], 1);
  // Read straight after the answer arrived, so the request must already be off the count when its
  // answer is written.
  EXPECT_EQ(daemon.state.quiesce->in_flight, 0u);
  EXPECT_GT(daemon.state.quiesce->last_activity_secs, 0u);
}

}  // namespace
