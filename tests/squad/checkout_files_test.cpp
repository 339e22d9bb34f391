// What a squad leaves in the user's repository: an agent that commits
// everything it sees (`git add -A && git commit`) commits only its own
// work, and the main checkout's status is the same before the squad, while
// it runs and after `squad kill`. The repository tracks the files many
// projects commit and cvn itself would write (`.gitignore`, `.cvnignore`,
// a configuration under its old name), so a rewrite of any of them shows.
#include <string>
#include <vector>

#include "base/text.h"
#include "squad_fixture.h"
#include "support/eventually.h"
#include "support/run_cvn.h"

namespace {

namespace fs = std::filesystem;

class SquadCheckoutFiles : public squad_testing::SquadBed {
 protected:
  SquadCheckoutFiles() {
    repo_.write(".gitignore", "*.log\n");
    repo_.write(".cvnignore", "node_modules\n");
    repo_.write(".dedi-divur.json",
                "{\n  \"name\": \"shop\",\n  \"graph_name\": \"shop_code\",\n  \"redis_host\": \"localhost\",\n"
                "  \"redis_port\": 6381,\n  \"exclude_paths\": [],\n  \"include_extensions\": [],\n"
                "  \"backend\": \"local\"\n}\n");
    repo_.commit_all("the project's own settings");
    repo_.write("notes.txt", "mine, not committed\n");
    // The agent starts its cvn server as its client would (which writes
    // the client's project hooks), then commits whatever it sees.
    const std::string init =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05",)"
        R"("capabilities":{},"clientInfo":{"name":"fake","version":"1"}}})";
    script("claude", "printf '%s\\n' '" + init + "' | CV_NO_DAEMON=1 '" + testing_support::cvn_binary() +
                         "' mcp -p \"$PWD\" >/dev/null 2>&1\n"
                         "name=$(basename \"$PWD\")\n"
                         "printf 'def work():\\n    return 1\\n' > \"work_$name.py\"\n"
                         "git add -A && git commit -qm \"$name\"\n"
                         "echo \"$name\" >> '" + done_.string() + "'\n"
                         "exec sleep 60\n");
  }

  void wait_for_agents(std::size_t count) {
    ASSERT_TRUE(testing_support::eventually([&] {
      auto text = base::read_file(done_);
      return text && base::split_lines(*text).size() == count;
    }));
  }

  std::string main_status() { return repo_.git({"status", "--porcelain", "--untracked-files=all"}); }

  // Every path the agent's branch changes against main, with its change.
  std::string branch_changes(const std::string& window) {
    return repo_.git({"diff", "--name-status", "--no-renames", "main...agent/" + window});
  }

  const fs::path done_ = repo_.temp() / "agents-done";
};

TEST_F(SquadCheckoutFiles, AnAgentsAddAllCommitsOnlyItsWorkAndTheCheckoutStaysAsItWas) {
  struct Launch {
    std::string how;
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> windows;
    bool old_config_name;  // the conductor reads the main checkout's configuration, which renames an old one
  };
  const std::vector<Launch> launches = {
      {"squad add and resume", {{"squad", "add", "extra"}, {"squad", "resume"}}, {"extra"}, true},
      {"conductor launch",
       {{"conductor", "--swarm", "add login", "--run", "--launch"}},
       {"login-form", "session"},
       false},
  };
  const std::string gitignore = *base::read_file(repo_.root() / ".gitignore");
  const std::string cvnignore = *base::read_file(repo_.root() / ".cvnignore");
  for (const auto& launch : launches) {
    SCOPED_TRACE(launch.how);
    fs::remove(done_);
    if (!launch.old_config_name && fs::exists(repo_.root() / ".dedi-divur.json")) {
      repo_.git({"mv", "--", ".dedi-divur.json", ".cvn.json"});
      repo_.git({"commit", "-qm", "the configuration's current name"});
    }
    const std::string before = main_status();
    for (const auto& command : launch.commands) {
      auto ran = cvn(command);
      ASSERT_EQ(ran.exit_code, 0) << ran.stdout_text << ran.stderr_text;
    }
    EXPECT_EQ(main_status(), before);
    wait_for_agents(launch.windows.size());
    for (const auto& window : launch.windows) {
      SCOPED_TRACE(window);
      ASSERT_TRUE(fs::exists(worktree(window) / ".claude/settings.json")) << "the agent's cvn server did not run";
      if (launch.old_config_name) EXPECT_FALSE(fs::exists(worktree(window) / ".dedi-divur.json"));
      EXPECT_EQ(branch_changes(window), "A\twork_" + window + ".py");
      EXPECT_EQ(repo_.git({"status", "--porcelain"}, worktree(window)), "");
    }
    EXPECT_EQ(main_status(), before);

    auto killed = cvn({"squad", "kill", "--force"});
    EXPECT_EQ(killed.exit_code, 0) << killed.stdout_text << killed.stderr_text;
    EXPECT_EQ(main_status(), before);
    EXPECT_EQ(base::read_file(repo_.root() / ".gitignore").value_or(""), gitignore);
    EXPECT_EQ(base::read_file(repo_.root() / ".cvnignore").value_or(""), cvnignore);
    for (const auto& window : launch.windows) repo_.git({"branch", "-D", "agent/" + window}, {}, false);
  }
}

// The squad's folder is kept out by the repository's own exclude file: in
// a repository with no ignore files at all, `squad add` makes none.
TEST_F(SquadCheckoutFiles, TheSquadsFolderIsExcludedWithoutAnIgnoreFileOfTheUsers) {
  repo_.git({"rm", "-q", "--", ".gitignore", ".cvnignore"});
  repo_.git({"commit", "-qm", "no ignore files"});
  const std::string before = main_status();
  ASSERT_EQ(cvn({"squad", "add", "extra"}).exit_code, 0);
  EXPECT_FALSE(fs::exists(repo_.root() / ".gitignore"));
  EXPECT_FALSE(fs::exists(repo_.root() / ".cvnignore"));
  EXPECT_EQ(main_status(), before);
  // A second add finds its line there and adds no other.
  ASSERT_EQ(cvn({"squad", "add", "more"}).exit_code, 0);
  const std::string excludes = base::read_file(repo_.root() / ".git/info/exclude").value_or("");
  EXPECT_EQ(excludes.find("/.conductor/\n"), excludes.rfind("/.conductor/\n")) << excludes;
  EXPECT_NE(excludes.find("/.conductor/\n"), std::string::npos) << excludes;
}

}  // namespace
