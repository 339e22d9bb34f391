// `cvn mcp` on a project whose start-up index takes a while: the protocol
// is answered at once (a client's request limit never meets the index), a
// tool call waits for the index and answers over the complete graph, and
// the end of input during the index ends the server at once; the next start
// completes the graph.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// Enough source that indexing it takes seconds, not milliseconds.
constexpr int kFiles = 1500;
constexpr int kFunctionsPerFile = 60;

class StartupServing : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int file = 0; file < kFiles; ++file) {
      std::string source;
      for (int function = 0; function < kFunctionsPerFile; ++function)
        source += fmt::format("def step_{0}_{1}(value):\n    total = value + {1}\n    return step_{0}_{2}(total)\n\n",
                              file, function, (function + 1) % kFunctionsPerFile);
      ASSERT_TRUE(base::write_file_atomically(root() / fmt::format("pkg{}/module_{}.py", file % 20, file), source));
    }
  }

  fs::path root() const { return dir.path() / "project"; }
  std::map<std::string, std::string> env() const { return {{"HOME", dir.path().string()}}; }

  // Both places the server's status lines go (standard error until the
  // server moves it to its log).
  static std::string status_lines(const mcp_testing::McpChild& server, const fs::path& root) {
    return server.stderr_text() + base::read_file(root / ".cvn" / "mcp.log").value_or("");
  }

  static json answer(mcp_testing::McpChild& server, std::chrono::milliseconds timeout) {
    auto line = server.receive(timeout);
    EXPECT_TRUE(line.has_value()) << server.stderr_text();
    return line ? json::parse(*line) : json();
  }

  static int indexed_files(const json& overview_answer) {
    const std::string text = overview_answer.value("/result/content/0/text"_json_pointer, "");
    json overview = json::parse(text, nullptr, false);
    EXPECT_FALSE(overview.is_discarded()) << overview_answer.dump();
    return overview.is_discarded() ? -1 : overview.value("files", -1);
  }

  testing_support::TempDir dir;
};

TEST_F(StartupServing, TheProtocolAnswersAtOnceAndAToolCallWaitsForTheWholeGraph) {
  mcp_testing::McpChild server(root(), env());
  server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  EXPECT_EQ(answer(server, 10s)["result"]["protocolVersion"], "2024-11-05");
  server.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
  EXPECT_FALSE(answer(server, 10s)["result"]["tools"].empty());
  server.send(R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})");
  EXPECT_EQ(answer(server, 10s)["id"], 3);
  // All of that came while the index was still running.
  EXPECT_EQ(status_lines(server, root()).find("Indexing complete"), std::string::npos)
      << "the index ended before the protocol answered; the fixture is too small for this machine";

  server.send(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"code_overview","arguments":{}}})");
  const json overview = answer(server, 110s);
  EXPECT_EQ(overview["id"], 4);
  EXPECT_EQ(indexed_files(overview), kFiles);
  EXPECT_NE(status_lines(server, root()).find("Indexing complete"), std::string::npos);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

TEST_F(StartupServing, EndOfInputDuringTheIndexEndsTheServerAndTheNextStartCompletesTheGraph) {
  {
    mcp_testing::McpChild server(root(), env());
    server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    ASSERT_EQ(answer(server, 10s)["id"], 1);
    // The client goes away with nothing pending: the server ends at once,
    // cutting the index off as a kill would.
    server.close_stdin();
    EXPECT_EQ(server.wait_exit(10s), 0);
    EXPECT_EQ(status_lines(server, root()).find("Indexing complete"), std::string::npos);
  }
  mcp_testing::McpChild again(root(), env());
  again.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"code_overview","arguments":{}}})");
  const json overview = answer(again, 110s);
  EXPECT_EQ(indexed_files(overview), kFiles) << status_lines(again, root());
  again.close_stdin();
  EXPECT_EQ(again.wait_exit(), 0);
}

TEST_F(StartupServing, ACallPendingAtTheEndOfInputIsStillAnsweredOverTheWholeGraph) {
  // A client that pipes its requests in and closes its end at once.
  mcp_testing::McpChild server(root(), env());
  server.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"code_overview","arguments":{}}})");
  server.close_stdin();
  EXPECT_EQ(indexed_files(answer(server, 110s)), kFiles);
  EXPECT_EQ(server.wait_exit(), 0);
}

}  // namespace
