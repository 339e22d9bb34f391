// `cvn mcp` on a project whose start-up index takes a while: the protocol
// is answered at once (a client's request limit never meets the index); a
// tool call answers within seconds too, from the part of the graph written
// so far with a notice of the index's progress, or with that progress
// alone for a tool that reads the whole graph; once the index is done the
// answers are over the complete graph. The end of input during the index
// ends the server at once; the next start answers from the stored graph
// at once and completes it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <regex>
#include <thread>

#include "base/atomic_file.h"
#include "base/canonical_path.h"
#include "support/eventually.h"
#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// A small project whose index is made to take seconds, as a large tree's
// does (each file waits kSlowParseMs more in its parser): the index is
// still running when the first calls come however loaded the machine is,
// at the cost of sleeping, not of parsing 180,000 functions.
constexpr int kFiles = 200;
constexpr int kFunctionsPerFile = 10;
constexpr const char* kSlowParseMs = "100";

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
  std::map<std::string, std::string> env() const {
    return {{"HOME", dir.path().string()}, {"CVN_SLOW_INDEX_FILE_MS", kSlowParseMs}};
  }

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

TEST_F(StartupServing, CallsAnswerWithinSecondsFromThePartialGraphAndThenOverTheWholeGraph) {
  mcp_testing::McpChild server(root(), env());
  server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  EXPECT_EQ(answer(server, 10s)["result"]["protocolVersion"], "2024-11-05");
  server.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
  EXPECT_FALSE(answer(server, 10s)["result"]["tools"].empty());

  // A listing of the whole graph: the progress alone, no error, well
  // inside a client's request limit (the wait is 3 s; the bound here is a
  // safety net for a loaded machine).
  const auto asked = std::chrono::steady_clock::now();
  server.send(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"code_overview","arguments":{}}})");
  const json overview = answer(server, 60s);
  const auto waited = std::chrono::steady_clock::now() - asked;
  ASSERT_EQ(status_lines(server, root()).find("Indexing complete"), std::string::npos)
      << "the index ended before the call was answered; the fixture is too small for this machine";
  EXPECT_FALSE(overview.contains("error")) << overview.dump();
  const std::string progress = overview.value("/result/content/0/text"_json_pointer, "");
  EXPECT_TRUE(std::regex_search(progress, std::regex(fmt::format(
                  R"(^The start-up index is still running \((looking for changed files|\d+ of {} files indexed[^)]*)\)\. )"
                  R"(code_overview reads the whole graph and answers once the index is done)",
                  kFiles))))
      << progress;
  EXPECT_LT(waited, 30s);

  // A lookup answers from what is written, saying so.
  server.send(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"code_grep","arguments":{"pattern":"def step_0_1\\("}}})");
  const json grep = answer(server, 60s);
  const std::string grep_text = grep.value("/result/content/0/text"_json_pointer, "");
  EXPECT_NE(grep_text.find("step_0_1"), std::string::npos) << grep_text;
  // (Unless the index ended in between.)
  if (grep_text.find("[The start-up index is still running (") == std::string::npos) {
    EXPECT_NE(status_lines(server, root()).find("Indexing complete"), std::string::npos) << grep_text;
  }

  // A lookup of a name not written yet answers, saying how far the index
  // is, with no error (while the files are written, and while the run
  // links); only once the index is done is a missing name a failure.
  server.send(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"code_signature","arguments":{"name":"no_such_step"}}})");
  const json missing = answer(server, 60s);
  if (missing.contains("error")) {
    EXPECT_NE(missing.value("/error/message"_json_pointer, "").find("'no_such_step' not found"), std::string::npos)
        << missing.dump();
    EXPECT_NE(status_lines(server, root()).find("Indexing complete"), std::string::npos) << missing.dump();
  } else {
    const std::string missing_text = missing.value("/result/content/0/text"_json_pointer, "");
    EXPECT_NE(missing_text.find("'no_such_step'"), std::string::npos) << missing.dump();
    EXPECT_NE(missing_text.find("[The start-up index is still running ("), std::string::npos) << missing.dump();
  }

  // Once the index is done, over the complete graph and without a notice.
  int files = -1;
  for (int id = 6; id < 200 && files != kFiles; ++id) {
    server.send(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"code_overview","arguments":{{}}}}}})", id));
    const json later = answer(server, 60s);
    const std::string text = later.value("/result/content/0/text"_json_pointer, "");
    if (text.starts_with("{")) files = indexed_files(later);
    else std::this_thread::sleep_for(1s);
  }
  EXPECT_EQ(files, kFiles);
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
  // The next server answers from the stored graph at once and completes it.
  mcp_testing::McpChild again(root(), env());
  int files = -1;
  for (int id = 1; id < 200 && files != kFiles; ++id) {
    again.send(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"code_overview","arguments":{{}}}}}})", id));
    const json overview = answer(again, 60s);
    EXPECT_FALSE(overview.contains("error")) << overview.dump();
    // From the stored graph when the first run had written some of it,
    // else the progress of the index.
    if (overview.value("/result/content/0/text"_json_pointer, "").starts_with("{")) files = indexed_files(overview);
    if (files != kFiles) std::this_thread::sleep_for(1s);
  }
  EXPECT_EQ(files, kFiles) << status_lines(again, root());
  again.close_stdin();
  EXPECT_EQ(again.wait_exit(), 0);
}

TEST_F(StartupServing, ACallPendingAtTheEndOfInputIsStillAnswered) {
  // A client that pipes its requests in and closes its end at once.
  mcp_testing::McpChild server(root(), env());
  server.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"code_overview","arguments":{}}})");
  server.close_stdin();
  const json overview = answer(server, 60s);
  EXPECT_EQ(overview["id"], 1);
  EXPECT_FALSE(overview.contains("error")) << overview.dump();
  EXPECT_EQ(server.wait_exit(), 0);
}

// The index of a small project ends at once; the server then reads the
// whole graph for its copies, which takes a minute on a large tree (here
// made to take 15 s). A call at that moment is answered within its bound:
// a search, which needs every name, with the names the store holds exactly
// as asked, saying the list is loading (it reads no second list beside the
// server's), and the same call asked again answers whole once that list is
// in place.
TEST(StartupHandOver, CallsAsTheIndexEndsAnswerWithinTheirBoundWhileTheWholeGraphIsRead) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "project";
  std::string source;
  for (int function = 0; function < 20; ++function)
    source += fmt::format("def step_{0}(value):\n    return step_{1}(value)\n\n", function, (function + 1) % 20);
  ASSERT_TRUE(base::write_file_atomically(root / "pkg/steps.py", source));
  mcp_testing::McpChild server(root, {{"HOME", dir.path().string()}, {"CVN_SLOW_NODE_LIST_MS", "15000"}});
  server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  ASSERT_TRUE(server.receive(10s));
  auto status = [&] { return server.stderr_text() + base::read_file(root / ".cvn" / "mcp.log").value_or(""); };
  for (int look = 0; look < 600 && status().find("Structure cache ready") == std::string::npos; ++look)
    std::this_thread::sleep_for(50ms);
  ASSERT_NE(status().find("Structure cache ready"), std::string::npos) << status();

  auto call = [&](int id, const std::string& tool, const std::string& arguments) {
    return mcp_testing::call_text(server, id, tool, arguments);
  };
  // A search across every name needs the whole node list.
  const auto asked = std::chrono::steady_clock::now();
  const std::string first = call(2, "code_search", R"({"query":"step_1"})");
  EXPECT_TRUE(std::regex_search(first, std::regex(R"(^The symbol index is still loading \(\d+ s so far\)[^\n]*\n)"
                                                   R"(Symbols named exactly 'step_1' meanwhile:\n  step_1 \(function\))")))
      << first;
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 12s);
  // A tool that reads the whole graph says so without running.
  const std::string listing = call(3, "code_overview", "{}");
  EXPECT_NE(listing.find("code_overview reads the whole graph and answers once it is read"), std::string::npos)
      << listing;
  // Asked again, it answers from the list the server read.
  std::string again;
  for (int id = 4; id < 40 && again.find("Found ") == std::string::npos; ++id) {
    if (id > 4) std::this_thread::sleep_for(1s);
    again = call(id, "code_search", R"({"query":"step_1"})");
  }
  EXPECT_TRUE(std::regex_search(again, std::regex(R"(^Found \d+ matches for 'step_1':\n  step_1 \(function\))")))
      << again;
  EXPECT_NE(call(40, "code_overview", "{}").find('{'), std::string::npos);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// A start-up index that cannot run (here the project's `.cvn` is a file; a
// read-only tree fails the same way) leaves the graph empty: an answer from
// it says so instead of reading as if the code were not there, and a tool
// that does not read the graph carries no such notice.
TEST(StartupIndexFailure, AnswersFromTheUnfilledGraphSaySo) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "project";
  ASSERT_TRUE(base::write_file_atomically(root / "pkg/steps.py", "def step_1(value):\n    return value\n"));
  ASSERT_TRUE(base::write_file_atomically(root / ".cvn", "not a folder\n"));
  mcp_testing::McpChild server(root, {{"HOME", dir.path().string()}}, {}, {.quiet_review = false});
  server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  ASSERT_TRUE(server.receive(10s));
  ASSERT_TRUE(testing_support::eventually(
      [&] { return server.stderr_text().find("Auto-index failed") != std::string::npos; }, 60s))
      << server.stderr_text();
  auto call = [&](int id, const std::string& tool, const std::string& arguments) {
    return mcp_testing::call_text(server, id, tool, arguments);
  };
  const std::string searched = call(2, "code_search", R"({"query":"step_1"})");
  EXPECT_NE(searched.find("No matches for 'step_1'"), std::string::npos) << searched;
  EXPECT_NE(searched.find("\n[The start-up index failed (writing " + (root / ".cvn" / "structure.json").string()),
            std::string::npos)
      << searched;
  EXPECT_EQ(call(3, "code_memory", R"({"action":"status"})").find("start-up index failed"), std::string::npos);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
}

// A server started with --no-watch on a project never indexed indexes
// nothing: an answer from its empty graph says so and how to index it,
// instead of reading as if the code were not there; a tool that does not
// read the graph carries no such notice.
TEST(UnindexedProject, AnswersOfAServerThatDoesNotIndexSayTheGraphIsEmpty) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "project";
  ASSERT_TRUE(base::write_file_atomically(root / "pkg/steps.py", "def step_1(value):\n    return value\n"));
  mcp_testing::McpChild server(root, {{"HOME", dir.path().string()}}, {"--no-watch"}, {.quiet_review = false});
  server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  ASSERT_TRUE(server.receive(10s));
  const std::string searched = mcp_testing::call_text(server, 2, "code_search", R"({"query":"step_1"})");
  EXPECT_NE(searched.find("No matches for 'step_1'"), std::string::npos) << searched;
  EXPECT_NE(searched.find("[The graph is empty: this project has not been indexed"), std::string::npos) << searched;
  EXPECT_NE(searched.find("`cvn watch " + base::canonical_or_same(root).string() + "`"), std::string::npos) << searched;
  EXPECT_EQ(mcp_testing::call_text(server, 3, "code_memory", R"({"action":"status"})").find("The graph is empty"),
            std::string::npos);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0);
  EXPECT_EQ(server.stderr_text().find("auto-indexing"), std::string::npos) << server.stderr_text();
}

// A tree that cannot be written (a read-only mount, a checkout the user may
// not write) is served, with --no-watch as without: its configuration and
// structure cache are kept in the project's cache folder, its code is
// indexed and answered, and nothing is written into the tree.
TEST(ReadOnlyProject, IsServedWithItsOwnFilesKeptInTheCacheFolder) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "project";
  const fs::path cache = dir.path() / "cache";
  ASSERT_TRUE(base::write_file_atomically(root / "pkg/steps.py", "def step_1(value):\n    return value\n"));
  fs::create_directories(dir.path() / "home");
  fs::create_directories(cache);
  testing_support::hand_over(dir.path());
  testing_support::make_read_only({root / "pkg", root});

  // The first start indexes; the second (--no-watch) answers from what it stored.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--no-watch"}}) {
    mcp_testing::McpChild server(root, {{"HOME", (dir.path() / "home").string()}, {"CVN_CACHE_ROOT", cache.string()}},
                                 args,
                                 {.stderr_path = dir.path() / "server.err", .quiet_review = false, .unprivileged = true});
    server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    ASSERT_TRUE(server.receive(30s)) << server.stderr_text();
    const std::string found =
        mcp_testing::call_until_found(server, 2, "code_search", R"({"query":"step_1"})", "./pkg/steps.py");
    ASSERT_NE(found.find("./pkg/steps.py"), std::string::npos) << found << "\n" << server.stderr_text();
    EXPECT_EQ(found.find("start-up index failed"), std::string::npos) << found;
    EXPECT_EQ(found.find("The graph is empty"), std::string::npos) << found;
    server.close_stdin();
    EXPECT_EQ(server.wait_exit(), 0) << server.stderr_text();
  }

  std::vector<std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    tree.push_back(fs::relative(entry.path(), root).string());
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(tree, (std::vector<std::string>{"pkg", "pkg/steps.py"}));
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(cache / "projects"))
    for (const char* name : {"cvn.json", "structure.json"})
      if (fs::exists(entry.path() / name)) kept.push_back(name);
  EXPECT_EQ(kept, (std::vector<std::string>{"cvn.json", "structure.json"}));
  for (const fs::path& folder : {root, root / "pkg"}) fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
