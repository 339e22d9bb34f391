// A batch of edits is all or nothing across a kill: the built `cvn mcp` is
// killed with SIGKILL while it applies a batch over many files (as soon as
// the batch marked itself under way, after its first file, half way, and
// once every file was written), and the next server start leaves every
// file old, or every file new with the batch in the history, and none of
// cvn's temporary files behind. The invariant is checked whatever point the
// kill really landed on.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kFiles = 300;

std::string file_name(int i) { return fmt::format("m{:03}.py", i); }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

using mcp_testing::answer_to;
using mcp_testing::open_session;
using mcp_testing::text_of;
using mcp_testing::tool_call;

int new_files(const fs::path& root) {
  int count = 0;
  for (int i = 0; i < kFiles; ++i)
    if (read_file(root / file_name(i)).find("+ 1") != std::string::npos) ++count;
  return count;
}

int temporary_files(const fs::path& root) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(root))
    if (entry.path().filename().string().find(".tmp.") != std::string::npos) ++count;
  return count;
}

bool batch_under_way(const fs::path& root) {
  std::error_code ec;
  return !fs::is_empty(root / ".cvn" / "unfinished", ec) && !ec;
}

TEST(KilledBatch, EveryFileIsOldOrEveryFileNewAfterTheNextStart) {
  // -1: as soon as the batch marked itself under way; otherwise once that
  // many files hold their new text.
  for (int kill_at : {-1, 1, kFiles / 2, kFiles}) {
    SCOPED_TRACE("kill at " + std::to_string(kill_at));
    testing_support::TempDir dir;
    const fs::path root = dir.path() / "project";
    nlohmann::json edits = nlohmann::json::array();
    for (int i = 0; i < kFiles; ++i) {
      dir.write("project/" + file_name(i), fmt::format("def f{0}():\n    return {0}\n", i));
      edits.push_back({{"file", file_name(i)}, {"line", 2}, {"old", fmt::format("return {}", i)},
                       {"new", fmt::format("return {} + 1", i)}});
    }
    int at_kill = 0;
    {
      mcp_testing::McpChild server(root);
      open_session(server);
      server.send(tool_call(2, "code_apply_batch", {{"edits", edits}}));
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (std::chrono::steady_clock::now() < deadline) {
        if (kill_at < 0 ? batch_under_way(root) : new_files(root) >= kill_at) break;
      }
      ::kill(server.pid(), SIGKILL);
      ASSERT_TRUE(server.wait_exit().has_value());
      at_kill = new_files(root);
    }
    SCOPED_TRACE(std::to_string(at_kill) + " files new at the kill");

    mcp_testing::McpChild restarted(root);
    open_session(restarted);
    const int after = new_files(root);
    EXPECT_TRUE(after == 0 || after == kFiles) << after << " files new after the restart";
    EXPECT_EQ(temporary_files(root), 0);
    restarted.send(tool_call(3, "code_history", nlohmann::json::object()));
    const std::string history = text_of(answer_to(restarted, 3, 60s));
    EXPECT_EQ(history.find("UNFINISHED"), std::string::npos) << history;
    if (after == kFiles)
      EXPECT_NE(history.find(fmt::format("{0} edits / {0} files  \"apply_batch\"", kFiles)), std::string::npos)
          << history;
    else if (at_kill > 0)
      EXPECT_NE(history.find("rollback of unfinished"), std::string::npos) << history;
    restarted.close_stdin();
    EXPECT_EQ(restarted.wait_exit(), 0);
  }
}

}  // namespace
