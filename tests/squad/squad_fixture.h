// A squad test bed: a real repository with some code, a tmux server of
// the test's own, a fake text model that splits features into the tasks
// the test names, and fake agent programs on PATH. Everything runs the
// built `cvn` as a user would.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "conductor/squad_routines.h"
#include "conductor/tmux_fixture.h"
#include "plan/git_repo.h"
#include "support/fake_http_server.h"
#include "support/run_cvn.h"
#include "support/scoped_env.h"

namespace squad_testing {

namespace fs = std::filesystem;

class SquadBed : public ::testing::Test {
 protected:
  SquadBed() : tmux_(repo_.temp() / "tmux") {
    env_.set("CV_EMBED_PROVIDER", "none");
    env_.set("CV_TEXT_PROVIDER", "ollama");
    env_.set("OLLAMA_URL", model_.url());
    env_.unset("CVN_SQUAD_WINDOW");
    env_.unset("CVN_AGENT_YOLO");
    env_.unset("CVN_MUX");
    env_.unset("ZELLIJ");
    env_.unset("IS_SANDBOX");
    env_.unset("CVN_SQUAD_WORKTREE_DIR");
    bin_ = repo_.temp() / "bin";
    fs::create_directories(bin_);
    // The agent echoes what it is typed, so a pane shows what arrived.
    script("claude", "exec cat\n");
    env_.set("PATH", bin_.string() + ":" + std::getenv("PATH"));
    repo_.write("app/login.py", "def login_user(name):\n    return name\n");
    repo_.commit_all("code");
    tasks({"Login form", "Session"});
  }

  // The fake model's next decompositions.
  void tasks(const std::vector<std::string>& titles) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& title : titles) list.push_back({{"title", title}});
    std::string content = "```json\n" + list.dump() + "\n```";
    model_.on(
        "POST", "/api/chat",
        testing_support::FakeReply{
            200, nlohmann::json({{"message", {{"role", "assistant"}, {"content", content}}}, {"done", true}}).dump()});
  }

  // A program on the test's PATH with a `#!/bin/sh` line.
  void script(const std::string& name, const std::string& body) {
    ASSERT_TRUE(base::write_file_atomically(bin_ / name, "#!/bin/sh\n" + body));
    fs::permissions(bin_ / name, fs::perms::owner_all);
  }

  base::ProcessOutput cvn(std::vector<std::string> args, const fs::path& cwd = {},
                          std::map<std::string, std::string> env = {}, std::optional<std::string> input = {}) {
    testing_support::CvnRun run;
    run.args = std::move(args);
    run.cwd = cwd.empty() ? repo_.root() : cwd;
    run.env = std::move(env);
    run.stdin_data = std::move(input);
    return testing_support::run_cvn(run);
  }

  nlohmann::json roster() const {
    auto text = base::read_file(repo_.root() / ".conductor/swarm.json");
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
  }

  std::string session() const { return squad::session_name(repo_.root()); }
  fs::path worktree(const std::string& window) const { return repo_.root() / ".conductor/worktrees" / window; }

  plan_testing::GitRepo repo_;
  testing_support::ScopedEnv env_;
  testing_support::FakeHttpServer model_;
  conductor_testing::TmuxServer tmux_;
  fs::path bin_;
};

}  // namespace squad_testing
