// A server left unindexed (--no-watch) beside a `cvn mcp` of the same
// project that watches it: both built binaries, each over its own pipes.
// The watching server used to keep no record of its writes, so after each
// of its saves the other read every copy of the graph again (seconds on a
// large tree); now it catches up file by file, as beside `cvn watch`.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "support/eventually.h"
#include "support/mcp_calls.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::eventually;

TEST(ServerBesideAWatchingServer, FollowsItsWritesFileByFile) {
  testing_support::TempDir dir;
  const fs::path root = fs::canonical(dir.path()) / "p";
  fs::create_directories(root);
  base::write_file_atomically(root / "a.py", "def f():\n    return 1\n").value();
  const auto env = mcp_testing::private_child_env(dir.path() / "env");
  // The record lies beside the store, in the children's cache root.
  auto record_found = [&] {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(env.at("CVN_CACHE_ROOT"), ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename() == "graph_writes.json") return true;
    return false;
  };

  mcp_testing::McpChild watching(root, env, {}, {.stderr_path = dir.path() / "watching.err"});
  mcp_testing::open_session(watching);
  int id = 10;
  auto stored = [&](const std::string& name) {
    return eventually([&] {
      return mcp_testing::call_text(watching, ++id, "code_query",
                                    R"({"query": "?[f] := *code_node{name: ')" + name + R"(', file_path: f}"})")
                 .find("./") != std::string::npos;
    }, 60s);
  };
  ASSERT_TRUE(stored("f")) << watching.stderr_text();
  ASSERT_TRUE(eventually(record_found, 30s)) << "the watching server keeps no record";

  mcp_testing::McpChild left(root, env, {"--no-watch"}, {.stderr_path = dir.path() / "left.err"});
  mcp_testing::open_session(left);
  // Its copies are made now, from the graph as the watching server wrote it.
  ASSERT_NE(mcp_testing::call_text(left, ++id, "code_search", R"({"query": "f"})").find("./a.py"), std::string::npos);
  // Both servers log into the project's one log; only this one follows.
  const fs::path log = root / ".cvn" / "mcp.log";
  const std::size_t logged_before = base::read_file(log).value_or("").size();

  base::write_file_atomically(root / "b.py", "from a import f\n\n\ndef caller_of_f():\n    return f()\n").value();
  base::write_file_atomically(root / "a.py", "def f():\n    return 2\n").value();
  ASSERT_TRUE(stored("caller_of_f")) << watching.stderr_text();
  std::string answer;
  EXPECT_TRUE(eventually([&] {
    answer = mcp_testing::call_text(left, ++id, "code_get", R"({"name": "f"})");
    return answer.find("return 2") != std::string::npos;
  }, 30s)) << answer;
  EXPECT_EQ(answer.find("return 1"), std::string::npos) << answer;
  EXPECT_TRUE(eventually([&] {
    answer = mcp_testing::call_text(left, ++id, "code_callers", R"({"name": "f"})");
    return answer.find("caller_of_f") != std::string::npos;
  }, 30s)) << answer;
  // A save once the burst above is over: its record is there by the look
  // that follows it, however busy the machine was during the burst.
  base::write_file_atomically(root / "c.py", "from a import f\n\n\ndef third_user():\n    return f()\n").value();
  ASSERT_TRUE(stored("third_user")) << watching.stderr_text();
  EXPECT_TRUE(eventually([&] {
    return mcp_testing::call_text(left, ++id, "code_search", R"({"query": "third_user"})").find("./c.py") !=
           std::string::npos;
  }, 30s));
  const std::string logged = base::read_file(log).value_or("").substr(logged_before);
  EXPECT_NE(logged.find("outside writes followed file by file"), std::string::npos) << logged;

  // The record goes with the server that wrote it.
  watching.close_stdin();
  ASSERT_EQ(watching.wait_exit(60s), 0) << watching.stderr_text();
  EXPECT_FALSE(record_found());
}

}  // namespace
