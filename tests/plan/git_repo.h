// A real git repository in a temp folder for the plan tests. The plan
// module runs git with the process's environment, so the fixture points
// HOME at the temp folder, ignores the system configuration and fixes the
// author and committer for the whole test process.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/process.h"
#include "support/temp_dir.h"

namespace plan_testing {

class GitRepo {
 public:
  explicit GitRepo(const std::string& name = "shop") : root_(dir_.path() / name) {
    std::filesystem::create_directories(root_);
    std::filesystem::create_directories(dir_.path() / "home");
    ::setenv("HOME", (dir_.path() / "home").c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_AUTHOR_NAME", "Ada", 1);
    ::setenv("GIT_AUTHOR_EMAIL", "ada@example.com", 1);
    ::setenv("GIT_COMMITTER_NAME", "Ada", 1);
    ::setenv("GIT_COMMITTER_EMAIL", "ada@example.com", 1);
    git({"init", "-q", "-b", "main"});
    // The project's own files stay out of git, as `cvn init` arranges.
    std::ofstream(root_ / ".git/info/exclude", std::ios::app) << ".cvn/\n";
    write("README.md", "hello\n");
    commit_all("first");
  }

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& temp() const { return dir_.path(); }

  void write(const std::string& relative, const std::string& content) const {
    auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  // Runs git in `cwd` (the repository by default); returns trimmed stdout.
  std::string git(const std::vector<std::string>& args, const std::filesystem::path& cwd = {},
                  bool must_succeed = true) const {
    base::ProcessRequest request;
    request.argv = {"git"};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.cwd = cwd.empty() ? root_ : cwd;
    auto ran = base::run_process(request);
    if (must_succeed) {
      EXPECT_TRUE(ran && ran->success()) << "git " << args.front() << ": " << (ran ? ran->stderr_text : "");
    }
    std::string out = ran ? ran->stdout_text : std::string();
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  void commit_all(const std::string& message, const std::filesystem::path& cwd = {}) const {
    git({"add", "-A"}, cwd);
    git({"commit", "-q", "-m", message}, cwd);
  }

  bool branch_exists(const std::string& branch) const {
    return !git({"branch", "--list", branch}).empty();
  }

 private:
  testing_support::TempDir dir_;
  std::filesystem::path root_;
};

}  // namespace plan_testing
