// The restart supervisor's relay: the account it keeps of a session, and
// the supervisor itself between pipes with children that crash.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "support/pipe_peer.h"
#include "support/temp_dir.h"
#include "workspace/restart_supervisor.h"
#include "workspace/supervised_relay.h"

namespace {

using testing_support::TempDir;
using workspace::SupervisedRelay;

constexpr const char* kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},)"
    R"("clientInfo":{"name":"t","version":"1"}}})";
constexpr const char* kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

std::string error_reply(std::string_view id, const std::string& message) {
  return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"error":)" +
         nlohmann::json{{"code", -32603}, {"message", message}}.dump() + "}\n";
}

// What the child is given, taken whole.
std::string take_for_child(SupervisedRelay& relay) {
  std::string taken(relay.for_child());
  relay.child_took(taken.size());
  return taken;
}

TEST(SupervisedRelay, ADeadChildsRequestsGetErrorRepliesAndNothingElseDoes) {
  SupervisedRelay relay;
  relay.child_started();
  relay.client_bytes(std::string(kInitialize) + "\n" + kInitialized + "\n");
  relay.client_bytes(R"({"jsonrpc":"2.0","id":"s","method":"tools/call"})" "\n"
                     R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})" "\n"
                     R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":99}})" "\n");
  EXPECT_EQ(relay.in_flight(), 3u);
  // Answered ones are done with; the child dies writing the next answer.
  EXPECT_EQ(relay.child_bytes("{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n{\"jsonrpc\":\"2.0\",\"id\":7,\"res"),
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n{\"jsonrpc\":\"2.0\",\"id\":7,\"res");
  EXPECT_EQ(relay.child_ended("gone"), "\n" + error_reply("\"s\"", "gone") + error_reply("7", "gone"));
  // Nothing is answered twice.
  EXPECT_EQ(relay.child_ended("again"), "");
}

TEST(SupervisedRelay, TheNextChildIsInitializedAsTheClientDidAndGetsTheUnfinishedLine) {
  SupervisedRelay relay;
  relay.child_started();
  const std::string half = R"({"jsonrpc":"2.0","id":5,"method":"too)";
  relay.client_bytes(std::string(kInitialize) + "\n" + kInitialized + "\n" + half);
  EXPECT_EQ(take_for_child(relay), std::string(kInitialize) + "\n" + kInitialized + "\n" + half);
  EXPECT_EQ(relay.child_bytes("{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"), "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n");
  EXPECT_EQ(relay.child_ended("gone"), "");

  relay.child_started();
  const std::string sent = take_for_child(relay);
  auto replayed = nlohmann::json::parse(sent.substr(0, sent.find('\n')));
  EXPECT_EQ(replayed["id"], SupervisedRelay::kReplayId);
  EXPECT_EQ(replayed["method"], "initialize");
  EXPECT_EQ(replayed["params"]["clientInfo"]["name"], "t");
  EXPECT_EQ(sent.substr(sent.find('\n') + 1), std::string(kInitialized) + "\n" + half);

  // The child's answer to the replay never reaches the client, though it
  // comes in pieces and after a notification; all else passes unchanged.
  relay.client_bytes("ls/list\"}\n");
  const std::string notice = R"({"jsonrpc":"2.0","method":"notifications/message","params":{}})" "\n";
  EXPECT_EQ(relay.child_bytes(notice + R"({"jsonrpc":"2.0","id":"cvn-super)"), notice);
  EXPECT_EQ(relay.child_bytes(R"(visor-reinitialize","result":{}})" "\n" R"({"jsonrpc":"2.0","id":5,"result":1})" "\n"),
            R"({"jsonrpc":"2.0","id":5,"result":1})" "\n");
  EXPECT_EQ(relay.in_flight(), 0u);
  EXPECT_EQ(relay.child_bytes(R"({"jsonrpc":"2.0","id":"cvn-supervisor-reinitialize","result":{}})" "\n"),
            R"({"jsonrpc":"2.0","id":"cvn-supervisor-reinitialize","result":{}})" "\n")
      << "only the one answer awaited is taken out";
}

// The supervisor in a child process between two pipes, as a client runs it.
struct PipedSupervisor {
  pid_t pid = -1;
  int to_supervisor = -1;
  std::unique_ptr<mcp_testing::LineSource> lines;
  int from_supervisor = -1;

  PipedSupervisor(const std::vector<std::string>& child, const std::filesystem::path& err) {
    int input[2];
    int output[2];
    EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
    pid = ::fork();
    if (pid == 0) {
      ::dup2(input[0], 0);
      ::dup2(output[1], 1);
      // Forked without an exec: the test's own ends must not stay open here.
      ::close(input[1]);
      ::close(output[0]);
      ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      auto result = workspace::run_restart_supervisor({.child_argv = child, .pid_file = "/nonexistent/.cvn/cvn.pid"});
      ::_exit(result ? 0 : 1);
    }
    ::close(input[0]);
    ::close(output[1]);
    to_supervisor = input[1];
    from_supervisor = output[0];
    lines = std::make_unique<mcp_testing::LineSource>(from_supervisor);
  }
  ~PipedSupervisor() {
    if (to_supervisor >= 0) ::close(to_supervisor);
    if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::close(from_supervisor);
  }
  void send(const std::string& line) { mcp_testing::write_text(to_supervisor, line + "\n"); }
  // The next line that is no notification.
  std::optional<nlohmann::json> answer(std::chrono::seconds bound = std::chrono::seconds(20)) {
    while (auto line = lines->next(bound)) {
      auto message = nlohmann::json::parse(*line, nullptr, false);
      if (!message.is_discarded() && !message.contains("method")) return message;
    }
    return std::nullopt;
  }
  std::optional<int> exit_status(std::chrono::seconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return status;
      }
      ::usleep(20'000);
    }
    return std::nullopt;
  }
};

std::string slurp(const std::filesystem::path& path) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY);
  char buffer[4096];
  for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  if (fd >= 0) ::close(fd);
  return text;
}

// A child that dies at every start is given up after its third quick
// death, instead of fifty restarts half an hour long: each request it took
// is answered, the last with why it ends, and the supervisor fails.
TEST(SupervisorRelay, AChildDyingAtEveryStartIsGivenUpWithinSeconds) {
  TempDir dir;
  const auto started = std::chrono::steady_clock::now();
  PipedSupervisor supervisor({"sh", "-c", "sleep 0.2; kill -9 $$"}, dir.path() / "err");
  const std::string gave_up = workspace::supervised_give_up_text(3, "/nonexistent/.cvn/mcp.log");
  // Each request after the first is sent while the supervisor waits to
  // restart: the next child takes it, and dies holding it.
  for (int id : {1, 2, 3}) {
    SCOPED_TRACE(id);
    supervisor.send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/list"})");
    auto answer = supervisor.answer();
    ASSERT_TRUE(answer) << slurp(dir.path() / "err");
    EXPECT_EQ((*answer)["id"], id);
    EXPECT_EQ((*answer)["error"]["message"], id < 3 ? workspace::supervised_restart_reply_text() : gave_up);
  }
  EXPECT_FALSE(supervisor.answer());
  auto status = supervisor.exit_status(std::chrono::seconds(20));
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
  // Three starts, 1 s and 2 s apart.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
  EXPECT_NE(slurp(dir.path() / "err").find("cvn: " + gave_up), std::string::npos) << slurp(dir.path() / "err");
}

// A multi-megabyte answer passes whole, and the client closing its input
// ends the child and the supervisor with status 0.
TEST(SupervisorRelay, ALargeAnswerPassesWholeAndTheEndOfInputEndsAll) {
  TempDir dir;
  const std::string script =
      "while read line; do printf '{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":\"'; head -c 5000000 /dev/zero | tr "
      "'\\0' a; printf '\"}\\n'; done";
  PipedSupervisor supervisor({"sh", "-c", script}, dir.path() / "err");
  supervisor.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  auto line = supervisor.lines->next(std::chrono::seconds(20));
  ASSERT_TRUE(line);
  auto answer = nlohmann::json::parse(*line);
  EXPECT_EQ(answer["result"].get<std::string>(), std::string(5'000'000, 'a'));
  ::close(supervisor.to_supervisor);
  supervisor.to_supervisor = -1;
  EXPECT_TRUE(supervisor.lines->at_end());
  auto status = supervisor.exit_status(std::chrono::seconds(20));
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << slurp(dir.path() / "err");
}

}  // namespace
