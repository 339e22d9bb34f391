#include "conductor/symbol_claims.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "plan/git_repo.h"

namespace {

using plan_testing::GitRepo;
namespace fs = std::filesystem;

// Claims from another process, as a second agent's MCP server makes them:
// 1 for Claimed, 2 for Held.
int claim_in_child(const fs::path& worktree, const std::string& symbol) {
  pid_t pid = ::fork();
  if (pid == 0) {
    auto outcome = conductor::claim_symbol(worktree.string(), symbol, 600, "child");
    ::_exit(outcome.claimed ? 1 : 2);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SymbolClaims, TwoWorktreesInTwoProcessesMeetInTheSharedFile) {
  GitRepo repo;
  fs::path other = repo.temp() / "agent-b";
  repo.git({"worktree", "add", "-q", "-b", "agent/b", other.string()});

  auto first = conductor::claim_symbol(repo.root().string(), "parse", 600, "refactoring parse");
  EXPECT_TRUE(first.claimed);
  EXPECT_EQ(claim_in_child(other, "parse"), 2);   // held by the first worktree
  EXPECT_EQ(claim_in_child(other, "render"), 1);  // nobody holds it

  auto held = conductor::claim_symbol(other.string(), "parse", 600, std::nullopt);
  EXPECT_FALSE(held.claimed);
  EXPECT_EQ(held.holder, repo.root().string());
  EXPECT_EQ(held.note, "refactoring parse");
  EXPECT_LE(held.age_seconds, 2u);

  // The holder renews through another spelling of its path.
  EXPECT_TRUE(conductor::claim_symbol(repo.root().string() + "/", "parse", 600, "again").claimed);

  // Once the holder commits, its claim no longer blocks.
  repo.write("x.txt", "x\n");
  repo.commit_all("moved on");
  EXPECT_EQ(claim_in_child(other, "parse"), 1);
  auto now_held = conductor::claim_symbol(repo.root().string(), "parse", 600, std::nullopt);
  EXPECT_FALSE(now_held.claimed);
  EXPECT_EQ(now_held.holder, other.string());

  // A removed holder worktree no longer blocks either.
  repo.git({"worktree", "remove", "--force", other.string()});
  EXPECT_TRUE(conductor::claim_symbol(repo.root().string(), "parse", 600, std::nullopt).claimed);

  auto file = conductor::claims_file(repo.root());
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, fs::canonical(repo.root() / ".git") / "cvn-symbol-claims.json");
  auto saved = nlohmann::json::parse(*base::read_file(*file));
  EXPECT_EQ(saved["claims"]["parse"]["worktree"], repo.root().string());
}

TEST(SymbolClaims, ExpiryPruningAndACorruptFile) {
  GitRepo repo;
  fs::path other = repo.temp() / "agent-b";
  repo.git({"worktree", "add", "-q", "-b", "agent/b", other.string()});
  auto file = *conductor::claims_file(repo.root());

  // A claim two seconds old with a time-to-live of 1 has run out.
  nlohmann::json stale = {
      {"claims",
       {{"old", {{"worktree", other.string()}, {"head", "x"}, {"claimed_at", 1}, {"ttl_seconds", 1}}},
        {"parse",
         {{"worktree", other.string()},
          {"head", repo.git({"rev-parse", "HEAD"}, other)},
          {"claimed_at", static_cast<std::uint64_t>(::time(nullptr)) - 2},
          {"ttl_seconds", 1}}}}}};
  ASSERT_TRUE(base::write_file_atomically(file, stale.dump()));
  EXPECT_TRUE(conductor::claim_symbol(repo.root().string(), "parse", 0, std::nullopt).claimed);
  auto saved = nlohmann::json::parse(*base::read_file(file));
  EXPECT_FALSE(saved["claims"].contains("old"));  // dropped by the write

  // A time-to-live of 0 still holds within its own second.
  auto held = conductor::claim_symbol(other.string(), "parse", 600, std::nullopt);
  if (!held.claimed) {
    EXPECT_EQ(held.holder, repo.root().string());
  }

  ASSERT_TRUE(base::write_file_atomically(file, "not json"));
  EXPECT_TRUE(conductor::claim_symbol(other.string(), "fresh", 60, std::nullopt).claimed);
  EXPECT_EQ(*base::read_file(file.string() + ".corrupt"), "not json");
}

TEST(SymbolClaims, OutsideGitTheProcessTableAnswers) {
  testing_support::TempDir dir;
  EXPECT_FALSE(conductor::claims_file(dir.path()));
  EXPECT_TRUE(conductor::claim_symbol((dir.path() / "a").string(), "solo", 600, std::nullopt).claimed);
  // Neither folder is a repository: the holder's HEAD cannot be read, so the
  // claim does not hold against another claimant.
  EXPECT_TRUE(conductor::claim_symbol((dir.path() / "b").string(), "solo", 600, std::nullopt).claimed);
}

}  // namespace
