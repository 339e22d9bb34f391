// A tmux server of the test's own: a private TMUX_TMPDIR (so the code's
// plain `tmux` calls reach it), TMUX unset, the test's own calls on its
// socket with -S, and kill-server at the end. Never a user's server.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/process.h"
#include "support/eventually.h"
#include "support/scoped_env.h"

namespace conductor_testing {

class TmuxServer {
 public:
  // tmux is found once: a test may leave tmux off PATH (to see the code do
  // without it), and the server must still be ended at the test's end.
  explicit TmuxServer(const std::filesystem::path& folder)
      : folder_(folder), tmux_(base::program_path("tmux").value_or("tmux")) {
    std::filesystem::create_directories(folder_);
    env_.set("TMUX_TMPDIR", folder_.string());
    env_.unset("TMUX");
    // The folder tmux itself would make for its default socket (0700):
    // the code's plain `tmux` calls and the test's -S calls meet there.
    socket_ = folder_ / ("tmux-" + std::to_string(::getuid())) / "default";
    std::filesystem::create_directories(socket_.parent_path());
    std::filesystem::permissions(socket_.parent_path(), std::filesystem::perms::owner_all);
    // A session of its own keeps the server up while the tests end and
    // start theirs, so no call meets a server that is shutting down.
    run({"new-session", "-d", "-s", "_keep", "sleep", "3600"});
  }
  ~TmuxServer() { run({"kill-server"}); }

  base::ProcessOutput run(const std::vector<std::string>& args) const {
    base::ProcessRequest request;
    request.argv = {tmux_, "-S", socket_.string()};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.timeout = std::chrono::seconds(20);
    auto ran = base::run_process(request);
    return ran ? *ran : base::ProcessOutput{};
  }

  // A detached session whose first window runs `command` through sh.
  void start(const std::string& session, const std::string& window, const std::string& command) const {
    auto ran = run({"new-session", "-d", "-s", session, "-n", window, "-x", "160", "-y", "12", "sh", "-c", command});
    ASSERT_TRUE(ran.success()) << ran.stderr_text;
  }

  // Ends a session and waits until tmux no longer knows it.
  void end_session(const std::string& session) const {
    run({"kill-session", "-t", session});
    testing_support::eventually([&] { return !run({"has-session", "-t", session}).success(); });
  }

  std::string pane(const std::string& target) const { return run({"capture-pane", "-p", "-t", target}).stdout_text; }

  bool pane_shows(const std::string& target, const std::string& text) const {
    return testing_support::eventually([&] { return pane(target).find(text) != std::string::npos; });
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path socket_;
  std::string tmux_;
  testing_support::ScopedEnv env_;
};

}  // namespace conductor_testing
