// A cloned repository can hold `.conductor` itself, or a file or folder in
// it, as a link to a file of the user's (`~/.bashrc`, `~/.ssh/...`). Every
// squad command and routine that reads or writes there refuses the link
// with an error naming it, and leaves what it leads to as it was: nothing
// appended, replaced, created or removed outside the project. What the
// squad creates there is the user's alone (folders 0700, files 0600).
#include <sys/stat.h>

#include <functional>
#include <map>

#include "conductor/escalation_file.h"
#include "conductor/master_supervisor.h"
#include "squad/agent_runs.h"
#include "squad/budget.h"
#include "squad/chat_log.h"
#include "squad_fixture.h"

namespace {

namespace fs = std::filesystem;
using squad_testing::SquadBed;

// Every entry below `folder` with its kind, mode and text, to show that
// nothing there changed; the graph cache the squad keeps for a new
// worktree under `~/.cache` is left out.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> seen;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path() == folder / ".cache") {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    std::string entry = std::to_string(st.st_mode);
    if (S_ISREG(st.st_mode)) entry += ":" + base::read_file(it->path()).value_or("?");
    seen[fs::relative(it->path(), folder).string()] = entry;
  }
  return seen;
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class PlantedConductor : public SquadBed {
 protected:
  PlantedConductor() : home_(repo_.temp() / "home") {
    repo_.write(".gitignore", ".conductor/\n");
    repo_.commit_all("ignore the squad's files");
    base::write_file_atomically(home_ / ".bashrc", "export PATH=/usr/bin\n").value();
    base::write_file_atomically(home_ / "roster.json", "{\"agents\":[]}").value();
    fs::create_directories(home_ / "projects" / "thesis");
    base::write_file_atomically(home_ / "projects" / "thesis" / "draft.txt", "chapter one\n").value();
  }

  fs::path conductor() const { return repo_.root() / ".conductor"; }

  const fs::path home_;
};

TEST_F(PlantedConductor, EveryCommandRefusesALinkAndLeavesItsTargetAlone) {
  struct Case {
    std::string what;
    std::function<void(const fs::path& conductor, const fs::path& home)> plant;
    std::vector<std::string> args;
    std::string refused;  // the path the error names, below the project
  };
  const std::vector<Case> cases = {
      {"the chat appended to a shell start-up file",
       [](auto& conductor, auto& home) {
         fs::create_directories(conductor);
         fs::create_symlink(home / ".bashrc", conductor / "chat.jsonl");
       },
       {"squad", "post", "hi"},
       ".conductor/chat.jsonl"},
      {"the whole folder leading into the home folder",
       [](auto& conductor, auto& home) { fs::create_directory_symlink(home / "projects", conductor); },
       {"squad", "add", "first"},
       ".conductor"},
      {"the worktrees folder, where git would check a branch out",
       [](auto& conductor, auto& home) {
         fs::create_directories(conductor);
         fs::create_directory_symlink(home, conductor / "worktrees");
       },
       {"squad", "add", "first"},
       ".conductor/worktrees"},
      {"the worktrees folder, whose folders clean would remove",
       [](auto& conductor, auto& home) {
         fs::create_directories(conductor);
         fs::create_directory_symlink(home / "projects", conductor / "worktrees");
       },
       {"squad", "clean", "--yes"},
       ".conductor/worktrees"},
      {"the roster a new member is written into",
       [](auto& conductor, auto& home) {
         fs::create_directories(conductor);
         fs::create_symlink(home / "roster.json", conductor / "swarm.json");
       },
       {"squad", "add", "first"},
       ".conductor/swarm.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(conductor());
    c.plant(conductor(), home_);
    const auto before = snapshot(home_);
    auto ran = cvn(c.args);
    EXPECT_NE(ran.exit_code, 0) << ran.stdout_text;
    const std::string named = "refusing " + (repo_.root() / c.refused).string() + ": it is a symbolic link";
    EXPECT_NE(ran.stderr_text.find(named), std::string::npos) << ran.stderr_text;
    EXPECT_EQ(snapshot(home_), before);
    // Nothing was announced as done, and no member is left behind.
    EXPECT_EQ(ran.stdout_text.find("Added member"), std::string::npos) << ran.stdout_text;
    EXPECT_EQ(repo_.git({"branch", "--list", "agent/*"}), "");
  }
}

// The routines the supervisor, the headless turns and the budget gate use
// write without a command to report for them: each refuses the link, and
// the one that can say so does.
TEST_F(PlantedConductor, TheSquadsRoutinesWriteNothingThroughALink) {
  struct Case {
    std::string file;  // below .conductor, planted as a link to ~/.bashrc
    std::function<base::Status(const fs::path& root)> write;
  };
  const std::vector<Case> cases = {
      {"escalations.json",
       [](auto& root) { return squad::save_escalations(root, {squad::Escalation::create("a", "question", "ok?")}); }},
      {"master.log",
       [](auto& root) {
         master::log(root, "auto-respond [a] yes");
         return base::Status{};
       }},
      {"spend.json",
       [](auto& root) {
         squad::add_spend(root, 1.5);
         return base::Status{};
       }},
      {"runrate.json",
       [](auto& root) {
         squad::record_run_start(root);
         return base::Status{};
       }},
      {"run_mode", [](auto& root) { return squad::write_run_mode(root, "safe"); }},
      {"agents/a.status",
       [](auto& root) {
         squad::write_agent_status(root, "a", "running:1");
         return base::Status{};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(conductor());
    fs::create_directories((conductor() / c.file).parent_path());
    fs::create_symlink(home_ / ".bashrc", conductor() / c.file);
    const auto before = snapshot(home_);
    auto written = c.write(repo_.root());
    EXPECT_EQ(snapshot(home_), before);
    EXPECT_TRUE(fs::is_symlink(conductor() / c.file));
    if (!written) {
      EXPECT_NE(written.error().message().find("it is a symbolic link"), std::string::npos);
    }
  }
  // A link is read as nothing: no budget, no chat, no status of the file
  // it leads to.
  fs::remove_all(conductor());
  fs::create_directories(conductor() / "agents");
  base::write_file_atomically(home_ / "budget.json", "{\"limit_usd\":1}").value();
  base::write_file_atomically(home_ / "spend.json", "{\"total_usd\":5}").value();
  fs::create_symlink(home_ / "budget.json", conductor() / "budget.json");
  fs::create_symlink(home_ / "spend.json", conductor() / "spend.json");
  fs::create_symlink(home_ / ".bashrc", conductor() / "agents" / "a.status");
  EXPECT_EQ(squad::budget_limit(repo_.root()), 0);
  EXPECT_EQ(squad::spend_total(repo_.root()), 0);
  EXPECT_EQ(squad::read_agent_status(repo_.root(), "a"), "");
}

TEST_F(PlantedConductor, WhatTheSquadCreatesIsTheUsersAlone) {
  const mode_t old = ::umask(0);
  auto added = cvn({"squad", "add", "first"});
  auto posted = cvn({"squad", "post", "hi"});
  ::umask(old);
  ASSERT_EQ(added.exit_code, 0) << added.stdout_text << added.stderr_text;
  ASSERT_EQ(posted.exit_code, 0) << posted.stderr_text;
  EXPECT_EQ(mode_of(conductor()), 0700u);
  EXPECT_EQ(mode_of(conductor() / "worktrees"), 0700u);
  EXPECT_EQ(mode_of(conductor() / "swarm.json"), 0600u);
  EXPECT_EQ(mode_of(conductor() / "chat.jsonl"), 0600u);
  EXPECT_EQ(mode_of(worktree("first") / ".conductor" / "status.json"), 0600u);
}

}  // namespace
