// A real git repository in a temp folder for the dashboard's tests: a
// "main" branch with one commit, agent branches with worktrees beside it,
// and a roster naming them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/process.h"
#include "support/temp_dir.h"

namespace squad_ui_testing {

inline std::string git(const std::filesystem::path& folder, std::vector<std::string> args) {
  base::ProcessRequest request;
  request.argv = {"git", "-C", folder.string(), "-c", "user.name=Test", "-c", "user.email=test@example.invalid",
                  "-c", "init.defaultBranch=main", "-c", "advice.detachedHead=false"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.set_env["GIT_TERMINAL_PROMPT"] = "0";
  auto output = base::run_process(request);
  EXPECT_TRUE(output && output->success()) << "git " << args.front() << ": "
                                           << (output ? output->stderr_text : output.error().message());
  return output ? output->stdout_text : std::string();
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  ASSERT_TRUE(base::write_file_atomically(path, text));
}

struct AgentFixture {
  std::string window;
  std::string branch;
  std::filesystem::path worktree;
};

class SquadRepo {
 public:
  SquadRepo() : root_(temp_.path() / "proj") {
    std::filesystem::create_directories(root_);
    git(root_, {"init", "-q"});
    write_text(root_ / "a.txt", "one\ntwo\nthree\n");
    write_text(root_ / ".gitignore", ".conductor/\n");
    git(root_, {"add", "."});
    git(root_, {"commit", "-q", "-m", "first"});
  }
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& base() const { return temp_.path(); }

  // A worktree on a new branch with one commit changing `file` to `text`.
  AgentFixture add_agent(const std::string& window, const std::string& file, const std::string& text) {
    AgentFixture agent{window, "squad/" + window, temp_.path() / ("wt-" + window)};
    git(root_, {"worktree", "add", "-q", "-b", agent.branch, agent.worktree.string()});
    write_text(agent.worktree / file, text);
    git(agent.worktree, {"add", "."});
    git(agent.worktree, {"commit", "-q", "-m", "work of " + window});
    agents_.push_back(agent);
    write_roster();
    return agent;
  }

  void write_roster() {
    std::string json = "{\"agents\":[";
    for (size_t i = 0; i < agents_.size(); ++i) {
      if (i) json += ",";
      json += "{\"branch\":\"" + agents_[i].branch + "\",\"worktree\":\"" + agents_[i].worktree.string() +
              "\",\"title\":\"" + agents_[i].window + "\",\"window\":\"" + agents_[i].window + "\"}";
    }
    json += "]}";
    write_text(root_ / ".conductor" / "swarm.json", json);
  }

 private:
  testing_support::TempDir temp_;
  std::filesystem::path root_;
  std::vector<AgentFixture> agents_;
};

}  // namespace squad_ui_testing
