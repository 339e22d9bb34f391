// `cvn mcp` as a client meets it: the built binary on real pipes, its
// protocol answers, and the ways it ends (end of input mid-request,
// SIGTERM), each with status 0 and the pid file removed; hostile lines
// answered while serving goes on, and a flood of pipelined calls served on
// a bounded number of threads.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/eventually.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

nlohmann::json parse(const std::optional<std::string>& line) {
  EXPECT_TRUE(line.has_value());
  return line ? nlohmann::json::parse(*line) : nlohmann::json();
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

class StdioServer : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  std::filesystem::path root() { return dir.path() / "project"; }
  void SetUp() override { std::filesystem::create_directories(root()); }
};

TEST_F(StdioServer, SpeaksTheProtocolOverPipes) {
  mcp_testing::McpChild server(root());
  server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-01-01","clientInfo":{"name":"t","version":"1"}}})");
  auto init = parse(server.receive());
  EXPECT_EQ(init["id"], 1);
  EXPECT_EQ(init["result"]["protocolVersion"], "2024-11-05");
  EXPECT_EQ(init["result"]["serverInfo"]["name"], "corvane");

  // Notifications are never answered: the next line out belongs to id 2.
  server.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  server.send(R"({"jsonrpc":"2.0","method":"no/such/method"})");
  server.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
  auto list = parse(server.receive());
  EXPECT_EQ(list["id"], 2);
  EXPECT_EQ(list["result"]["tools"].size(), 128u);

  // A tool's missing-argument text is answered as a JSON-RPC error; an
  // argument the tool does not list, before the tool runs, as a tool error.
  server.send(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"code_callers","arguments":{}}})");
  EXPECT_EQ(parse(server.receive()).dump(),
            R"({"error":{"code":-32603,"message":"Missing 'name' argument"},"id":3,"jsonrpc":"2.0"})");
  server.send(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"code_callers","arguments":{"symbol":"x"}}})");
  EXPECT_EQ(parse(server.receive()).dump(),
            R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"Unknown argument for code_callers: 'symbol'. )"
            R"(Its arguments: name, file.","type":"text"}],"isError":true}})");

  server.send(R"({"jsonrpc":"2.0","id":4,"method":"prompts/list"})");
  EXPECT_EQ(parse(server.receive()).dump(),
            R"({"error":{"code":-32601,"message":"Method not found: prompts/list"},"id":4,"jsonrpc":"2.0"})");

  server.send(R"({"jsonrpc":"2.0","id":5,"method":)");
  auto bad = parse(server.receive());
  EXPECT_EQ(bad["error"]["code"], -32700);
  EXPECT_TRUE(bad["id"].is_null());
  EXPECT_TRUE(bad["error"]["message"].get<std::string>().starts_with("Parse error: "));

  EXPECT_EQ(read_file(root() / ".cvn" / "cvn.pid"), std::to_string(server.pid()));
  server.close_stdin();
  EXPECT_TRUE(server.output_ended());
  EXPECT_EQ(server.wait_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists(root() / ".cvn" / "cvn.pid"));
  EXPECT_NE(read_file(root() / ".cvn" / "mcp.log").find("[start pid="), std::string::npos);
  // The log can hold panic texts: the user's only.
  EXPECT_EQ(std::filesystem::status(root() / ".cvn" / "mcp.log").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(StdioServer, HundredConcurrentRequestsAreEachAnsweredOnce) {
  mcp_testing::McpChild server(root());
  std::string batch;
  for (int id = 1; id <= 100; ++id)
    batch += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
             R"(,"method":"tools/call","params":{"name":"code_get"}})" + "\n";
  server.send_raw(batch);
  std::multiset<int> ids;
  for (int i = 0; i < 100; ++i) ids.insert(parse(server.receive())["id"].get<int>());
  server.close_stdin();
  EXPECT_TRUE(server.output_ended()) << "an extra answer arrived";
  for (int id = 1; id <= 100; ++id) EXPECT_EQ(ids.count(id), 1u) << id;
  EXPECT_EQ(server.wait_exit(), 0);
}

TEST_F(StdioServer, ClosingStdinMidRequestStillAnswersItThenExits) {
  mcp_testing::McpChild server(root());
  // Sent and closed at once: the request is in flight when input ends.
  server.send(R"({"jsonrpc":"2.0","id":"last","method":"resources/list"})");
  server.send(R"({"jsonrpc":"2.0","id":"unfinished","method":"tools/li)");
  server.close_stdin();
  std::set<std::string> ids;
  for (int i = 0; i < 2; ++i) {
    auto answer = parse(server.receive());
    ids.insert(answer["id"].is_null() ? "null" : answer["id"].get<std::string>());
  }
  EXPECT_EQ(ids, (std::set<std::string>{"last", "null"}));
  EXPECT_TRUE(server.output_ended());
  EXPECT_EQ(server.wait_exit(), 0);
}

TEST_F(StdioServer, SigtermEndsWithStatusZero) {
  mcp_testing::McpChild server(root());
  server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
  ASSERT_TRUE(server.receive().has_value());
  ::kill(server.pid(), SIGTERM);
  EXPECT_EQ(server.wait_exit(), 0);
  EXPECT_NE(read_file(root() / ".cvn" / "mcp.log").find("SIGTERM received"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(root() / ".cvn" / "cvn.pid"));
}

// A client that stops reading (closes its end of the output pipe) but
// keeps the input open can never get an answer again: the server ends
// cleanly, whether it has an answer to write then or not.
TEST_F(StdioServer, AClientThatClosesTheOutputEndsTheServer) {
  for (const bool request_after : {false, true}) {
    SCOPED_TRACE(request_after);
    mcp_testing::McpChild server(root());
    server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
    ASSERT_TRUE(server.receive().has_value());
    server.close_output();
    if (request_after) server.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
    EXPECT_EQ(server.wait_exit(60s), 0);
    EXPECT_NE(read_file(root() / ".cvn" / "mcp.log").find("The client closed the server's output"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root() / ".cvn" / "cvn.pid"));
    std::filesystem::remove_all(root() / ".cvn");
  }
}

TEST_F(StdioServer, PidFileNamingAnUnrelatedProcessKillsNothing) {
  std::filesystem::create_directories(root() / ".cvn");
  // This test process is alive and no cvn MCP server: it must survive.
  { std::ofstream(root() / ".cvn" / "cvn.pid") << ::getpid(); }
  mcp_testing::McpChild server(root());
  server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
  ASSERT_TRUE(server.receive().has_value());
  EXPECT_EQ(server.stderr_text().find("Killing previous MCP instance"), std::string::npos);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// Threads of a process, from /proc.
int thread_count(pid_t pid) {
  std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  auto at = status.find("\nThreads:\t");
  return at == std::string::npos ? -1 : std::stoi(status.substr(at + 10));
}

TEST_F(StdioServer, HostileLinesAreAnsweredAndTheNextGoodRequestIsServed) {
  mcp_testing::McpChild server(root());
  std::string random_bytes(64 * 1024, '\0');
  std::mt19937 generator(5);
  for (char& byte : random_bytes) byte = static_cast<char>(generator());
  const std::string deep = std::string(25000, '[') + std::string(25000, ']');
  const std::string hostile[] = {
      R"({"jsonrpc":"2.0","id":1,"method":"ping","unknown":)" + deep + "}",  // a 50 KB line
      "\xff",
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/\xe9list\"}",
      random_bytes,
  };
  int round = 0;
  for (const std::string& line : hostile) {
    SCOPED_TRACE(round);
    server.send(line);
    const std::string id = "good" + std::to_string(round++);
    server.send(R"({"jsonrpc":"2.0","id":")" + id + R"(","method":"tools/list"})");
    for (;;) {
      auto answer = parse(server.receive());
      ASSERT_TRUE(answer.is_object()) << server.stderr_text();
      if (answer["id"] == id) {
        EXPECT_EQ(answer["result"]["tools"].size(), 128u);
        break;
      }
      EXPECT_EQ(answer["error"]["code"], -32700) << answer;
    }
  }
  // JSON-RPC as the protocol says: ping, an unknown method, an id too long
  // for any number type, a batch.
  server.send(R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"method":"ping"})");
  EXPECT_EQ(server.receive(), R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"result":{}})");
  server.send(R"({"jsonrpc":"2.0","id":2,"method":"prompts/get"})");
  EXPECT_EQ(parse(server.receive())["error"]["code"], -32601);
  server.send(R"([{"jsonrpc":"2.0","id":3,"method":"ping"},{"jsonrpc":"2.0","id":4,"method":"ping"}])");
  EXPECT_EQ(server.receive(), R"([{"jsonrpc":"2.0","id":3,"result":{}},{"jsonrpc":"2.0","id":4,"result":{}}])");
  // A wrong argument type says what was expected, before the tool runs.
  server.send(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"code_search","arguments":{"query":5}}})");
  const auto mistyped = parse(server.receive(60s));
  EXPECT_EQ(mistyped["result"]["isError"], true) << mistyped;
  EXPECT_EQ(mistyped["result"]["content"][0]["text"], "Invalid 'query' argument: expected a string, got integer `5`");
  server.close_stdin();
  EXPECT_TRUE(server.output_ended());
  EXPECT_EQ(server.wait_exit(), 0) << server.stderr_text();
}

TEST_F(StdioServer, PipelinedCallsRunOnABoundedPool) {
  std::filesystem::create_directories(root() / "pkg");
  std::ofstream(root() / "pkg" / "a.py") << "def callee():\n    return 1\n\ndef caller():\n    return callee()\n";
  mcp_testing::McpChild server(root());
  // A first call waits for the start-up index: its threads have come and
  // gone by its answer.
  server.send(R"({"jsonrpc":"2.0","id":0,"method":"tools/call","params":{"name":"code_callers","arguments":{"name":"callee"}}})");
  ASSERT_TRUE(server.receive(60s));
  const int before = thread_count(server.pid());
  constexpr int kCalls = 1000;
  std::string batch;
  for (int id = 1; id <= kCalls; ++id)
    batch += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
             R"(,"method":"tools/call","params":{"name":"code_callers","arguments":{"name":"callee"}}})" + "\n";
  server.send_raw(batch);
  std::set<int> ids;
  int most_threads = before;
  for (int i = 0; i < kCalls; ++i) {
    auto answer = parse(server.receive(60s));
    ASSERT_TRUE(answer.is_object()) << server.stderr_text();
    ids.insert(answer["id"].get<int>());
    // A result or, past the queue, "server busy"; never anything else.
    if (answer.contains("error")) {
      EXPECT_EQ(answer["error"]["code"], -32000) << answer;
    }
    if (i % 50 == 0) most_threads = std::max(most_threads, thread_count(server.pid()));
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCalls));
  // The pool is made at start: a flood adds no thread per request. The
  // calls' own helpers and the server's other work start threads beside it
  // that come and go (more of them overlap on a loaded machine), so during
  // the flood the bound is far below one thread per queued call, and once
  // it is answered the count comes back near where it was.
  EXPECT_LT(most_threads - before, kCalls / 10) << "threads before " << before << ", at most " << most_threads;
  EXPECT_TRUE(testing_support::eventually([&] { return thread_count(server.pid()) - before < 16; }))
      << "threads before " << before << ", after the flood " << thread_count(server.pid());
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// The kept copy file of the graph under `cache`, once a server wrote it.
std::optional<std::filesystem::path> kept_copy_under(const std::filesystem::path& cache) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(cache, ignored))
    if (entry.path().filename() == "navigation.copy") return entry.path();
  return std::nullopt;
}

// The temporary siblings of kept copy files anywhere under `folder`.
std::vector<std::string> copy_temps(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
    if (entry.path().filename().string().starts_with("navigation.copy.tmp.")) names.push_back(entry.path().filename());
  return names;
}

// A server ended at once, while its start-up work may be writing the kept
// copy file, leaves no temporary sibling; one a killed server left behind
// is removed by the next start.
TEST_F(StdioServer, EndingWhileWritingTheKeptCopyLeavesNoTemporaryFile) {
  std::ofstream(root() / "shapes.py") << "def area(r):\n    return r * r\n\n\ndef ring(a, b):\n    return area(a) - area(b)\n";
  const auto cache = dir.path() / "cache";
  const std::map<std::string, std::string> env = {{"CVN_CACHE_ROOT", cache.string()}};
  auto run_server = [&](const std::function<void()>& meanwhile) {
    mcp_testing::McpChild server(root(), env);
    server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
    ASSERT_TRUE(server.receive().has_value());
    meanwhile();
    ::kill(server.pid(), SIGTERM);
    EXPECT_EQ(server.wait_exit(), 0);
    EXPECT_EQ(copy_temps(cache), std::vector<std::string>{});
  };
  run_server([] {});
  std::filesystem::path copy;
  run_server([&] {
    ASSERT_TRUE(testing_support::eventually([&] { return kept_copy_under(cache).has_value(); }, 60s));
    copy = *kept_copy_under(cache);
  });
  ASSERT_FALSE(copy.empty());

  // Left by a writer that no longer runs (a child reaped just now).
  const pid_t ended = ::fork();
  if (ended == 0) std::_Exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const auto left = copy.parent_path() / ("navigation.copy.tmp." + std::to_string(ended) + ".0");
  std::ofstream(left) << "half a copy";
  run_server([&] {
    EXPECT_TRUE(testing_support::eventually([&] { return !std::filesystem::exists(left); }, 60s));
  });
}

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The size of the WAL of the graph store of the project named `project`
// under a cache's projects folder (none: 0).
std::uintmax_t wal_bytes_under(const std::filesystem::path& projects, const std::string& project) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(projects, ignored))
    if (entry.path().filename() == "graph.datalog-wal" &&
        entry.path().parent_path().filename().string().starts_with(project + "-"))
      return std::filesystem::file_size(entry.path(), ignored);
  return 0;
}

// The server leaves without closing its store: a WAL it left full would be
// read whole again by the next start before its first answer. Whichever
// way it ends (end of input, SIGTERM), after writes of the watcher's, it
// leaves the WAL empty and the store whole.
TEST_F(StdioServer, EndingLeavesTheStoresWalEmpty) {
  const auto cache = dir.path() / "cache";
  const std::map<std::string, std::string> env = {{"CVN_CACHE_ROOT", cache.string()}};
  auto body_of_area = [](mcp_testing::McpChild& server, int id) {
    server.send(nlohmann::json{{"jsonrpc", "2.0"},
                               {"id", id},
                               {"method", "tools/call"},
                               {"params", {{"name", "code_get"}, {"arguments", {{"name", "area"}}}}}}
                    .dump());
    const auto answer = parse(server.receive(60s));
    std::string text;
    for (const auto& part : answer.value("/result/content"_json_pointer, nlohmann::json::array()))
      text += part.value("text", "");
    return text;
  };
  // A project of its own for each way of ending, so that each one's store
  // and log hold that server's lines alone.
  for (const bool by_signal : {false, true}) {
    const auto project = dir.path() / (by_signal ? "ended-by-signal" : "ended-by-input");
    std::filesystem::create_directories(project);
    std::ofstream(project / "shapes.py") << "def area(r):\n    return r * r\n";
    mcp_testing::McpChild server(project, env);
    const auto snapshots = [&] {
      return count_of(server.stderr_text() + read_file(project / ".cvn" / "mcp.log"), "Index state snapshot");
    };
    server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
    ASSERT_TRUE(server.receive().has_value());
    int id = 1;
    ASSERT_TRUE(testing_support::eventually([&] { return body_of_area(server, ++id).find("r * r") != std::string::npos; }, 60s));
    // A write of the watcher's own after the start-up work (whose load's WAL
    // is emptied at its end), ended while the watcher may still be writing
    // the edit's last rows.
    ASSERT_TRUE(testing_support::eventually([&] { return snapshots() > 0; }, 60s)) << server.stderr_text();
    std::ofstream(project / "shapes.py") << "def area(r):\n    return 3 * r * r\n";
    ASSERT_TRUE(testing_support::eventually(
        [&] { return body_of_area(server, ++id).find("3 * r * r") != std::string::npos; }, 60s));
    if (by_signal)
      ::kill(server.pid(), SIGTERM);
    else
      server.close_stdin();
    EXPECT_EQ(server.wait_exit(), 0);
    EXPECT_EQ(wal_bytes_under(cache / "projects", project.filename().string()), 0u)
        << (by_signal ? "after SIGTERM" : "after the end of input");

    // And the store still holds the last write.
    mcp_testing::McpChild again(project, env);
    again.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
    ASSERT_TRUE(again.receive().has_value());
    EXPECT_NE(body_of_area(again, 2).find("3 * r * r"), std::string::npos);
    again.close_stdin();
    EXPECT_EQ(again.wait_exit(), 0);
  }
}

// The project's cache folder cleared while its server runs: the server goes
// on from the store it holds open, and what it writes in the background or
// as it leaves never makes the cleared folder again.
TEST_F(StdioServer, ACacheFolderClearedWhileServingIsNotMadeAgain) {
  const auto cache = dir.path() / "cache";
  std::ofstream(root() / "shapes.py") << "def area(r):\n    return r * r\n";
  mcp_testing::McpChild server(root(), {{"CVN_CACHE_ROOT", cache.string()}});
  server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
  ASSERT_TRUE(server.receive().has_value());
  const auto snapshots = [&] {
    return count_of(server.stderr_text() + read_file(root() / ".cvn" / "mcp.log"), "Index state snapshot");
  };
  ASSERT_TRUE(testing_support::eventually([&] { return snapshots() > 0; }, 60s)) << server.stderr_text();
  // A write under way as the folder goes makes the removal meet a file
  // half-way: tried again until the folder is gone.
  ASSERT_TRUE(testing_support::eventually([&] {
    std::error_code ignored;
    std::filesystem::remove_all(cache, ignored);
    return !std::filesystem::exists(cache);
  }));
  server.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"code_callers","arguments":{"name":"area"}}})");
  ASSERT_TRUE(server.receive(60s).has_value());
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists(cache)) << server.stderr_text();
}

}  // namespace
