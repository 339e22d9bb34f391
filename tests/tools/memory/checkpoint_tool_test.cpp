// `code_checkpoint`: the pressure levels, the summary of the call log, the
// record written and read back, the fallbacks of restore, and the tag
// history of a real repository.
#include "tools/memory/checkpoint_tool.h"

#include <atomic>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/process.h"
#include "memory/project_namespace.h"
#include "support/fake_http_server.h"
#include "tools/memory/memory_state.h"

namespace {

using nlohmann::json;

class CheckpointTool : public ::testing::Test {
 protected:
  mcp::ToolResult run(const std::string& action) {
    auto context = mcp::RequestContext::unlimited();
    return handlers_memory::code_checkpoint(memory_.state(), {{"action", action}}, context);
  }
  void log_calls(int count) {
    for (int i = 0; i < count; ++i)
      memory_.state().sessions.record(0, {i % 3 == 0 ? "code_get" : "code_search", "name", std::uint64_t(10 + i)});
    memory_.state().sessions.set_counts(0, 1234, count);
  }
  void git(std::vector<std::string> args) {
    args.insert(args.begin(), {"git", "-C", memory_.root().string()});
    auto done = base::run_process({.argv = args, .set_env = {{"GIT_TERMINAL_PROMPT", "0"}}});
    ASSERT_TRUE(done && done->success()) << (done ? done->stderr_text : done.error().message());
  }
  memory_testing::MemoryState memory_;
};

TEST_F(CheckpointTool, LevelsAtTheirBoundaries) {
  const std::vector<std::pair<std::uint64_t, std::string_view>> cases = {
      {4000, "low"}, {4001, "moderate"}, {8000, "moderate"}, {8001, "HIGH — consider checkpoint + /clear"},
      {15000, "HIGH — consider checkpoint + /clear"}, {15001, "CRITICAL — auto-save triggered"}};
  for (const auto& [tokens, level] : cases) EXPECT_EQ(handlers_memory::checkpoint_level(tokens, 8000, 15000), level);
}

TEST_F(CheckpointTool, SaveWritesTheSummaryAndRestoreReadsItBack) {
  ASSERT_TRUE(base::write_file_atomically(memory_.root() / ".cvn" / "checkpoint.json", "old"));
  EXPECT_TRUE(run("save")->starts_with("Checkpoint skipped — this session hasn't made any tool calls yet"));
  EXPECT_EQ(base::read_file(memory_.root() / ".cvn" / "checkpoint.json").value_or(""), "old");
  EXPECT_EQ(*run("restore"), "Restored (raw):\n\nold");

  log_calls(12);
  EXPECT_EQ(*run("save"),
            "Checkpoint saved (local file (.cvn/checkpoint.json)).\n12 calls, 1234 tokens.\nNow /clear then "
            "code_checkpoint(action=\"restore\")");
  const json record = json::parse(*base::read_file(memory_.root() / ".cvn" / "checkpoint.json"));
  const std::string summary = record["summary"];
  EXPECT_TRUE(summary.starts_with("[Session Checkpoint] 12 calls, 1234 tokens\nTools: code_search(8x,"));
  EXPECT_NE(summary.find(" code_get(4x,58t) \nRecent:\n  code_search [name] 12t\n"), std::string::npos) << summary;
  EXPECT_TRUE(summary.ends_with("  code_search [name] 21t\n"));
  const std::string restored = *run("restore");
  EXPECT_TRUE(restored.starts_with("Restored (local, saved 20")) << restored;
  EXPECT_TRUE(restored.ends_with(summary));
  // The session's own copy is read first; without it, the project's file.
  ASSERT_TRUE(base::write_file_atomically(memory_.root() / ".cvn" / "checkpoint.json", "{}"));
  EXPECT_TRUE(run("restore")->ends_with(summary));
  std::filesystem::remove_all(memory_.root() / ".cvn" / "checkpoints");
  EXPECT_EQ(*run("restore"), "Restored (local, saved unknown; the project's latest, as this session saved none):\n\nempty");
}

TEST_F(CheckpointTool, ANotWrittenCheckpointIsAnError) {
  log_calls(1);
  ASSERT_TRUE(base::write_file_atomically(memory_.root() / ".cvn", "a file where the folder goes"));
  auto saved = run("save");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Checkpoint not saved: ")) << saved.error();
}

// A checkpoint saved by an older version, under the folder name alone, is
// still restored from the cloud by a session without its own; a new one
// goes to the project's own conversation, keyed by where the project is.
TEST_F(CheckpointTool, CloudCopyIsUsedOnlyWhenItIsACheckpoint) {
  testing_support::FakeHttpServer service;
  service.on("POST", "/add/message", {.body = R"({"code":0})"});
  std::atomic<bool> old_checkpoint = false;
  service.on("POST", "/search/memory", [&](const testing_support::FakeRequest& request) {
    const bool old_name = json::parse(request.body)["conversation_id"] == "cvn-project";
    return testing_support::FakeReply{.body = old_name && old_checkpoint
                                                  ? R"({"data":{"memories":[{"content":"[Session Checkpoint] 1 calls"}]}})"
                                                  : R"({"data":{"memories":[{"content":"unrelated"}]}})"};
  });
  memory_.hosted_cloud(service.url());
  log_calls(1);
  EXPECT_TRUE(run("save")->starts_with("Checkpoint saved (memory + local file).\n"));
  EXPECT_EQ(json::parse(service.requests().at(0).body)["conversation_id"],
            local_memory::digest_conversation(memory_.root()));
  EXPECT_NE(local_memory::digest_conversation(memory_.root()), "cvn-project");
  EXPECT_TRUE(run("restore")->starts_with("Restored (local, saved "));
  old_checkpoint = true;
  EXPECT_TRUE(run("restore")->starts_with("Restored (local, saved ")) << "the session's own copy comes first";
  std::filesystem::remove_all(memory_.root() / ".cvn" / "checkpoints");
  EXPECT_EQ(*run("restore"), "Restored (memory):\n\n[Session Checkpoint] 1 calls");
}

TEST_F(CheckpointTool, StatusListsTheNewestFiveTags) {
  EXPECT_EQ(*run("status"),
            "Session: 0 tokens / 8000 warn / 15000 block, 0 calls (low)\nTip: code_checkpoint(action=\"save\") → "
            "/clear → code_checkpoint(action=\"restore\")");
  git({"init", "-q"});
  git({"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "--allow-empty", "-m", "c"});
  for (int i = 1; i <= 6; ++i) git({"tag", "checkpoint/2026-12-0" + std::to_string(i) + "T10-00"});
  const std::string status = *run("status");
  EXPECT_NE(status.find("(low)\nCheckpoint history:\n  checkpoint/2026-12-06T10-00\n"), std::string::npos) << status;
  EXPECT_NE(status.find("  checkpoint/2026-12-02T10-00\nTip:"), std::string::npos);
  EXPECT_EQ(status.find("2026-12-01"), std::string::npos);
  EXPECT_EQ(run("wipe").error(), "Unknown action 'wipe'. Use: save, restore, status");
}

}  // namespace
