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
  explicit TmuxServer(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    env_.set("TMUX_TMPDIR", folder_.string());
    env_.unset("TMUX");
    socket_ = folder_ / ("tmux-" + std::to_string(::getuid())) / "default";
  }
  ~TmuxServer() { run({"kill-server"}); }

  base::ProcessOutput run(const std::vector<std::string>& args) const {
    base::ProcessRequest request;
    request.argv = {"tmux", "-S", socket_.string()};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.timeout = std::chrono::seconds(20);
    auto ran = base::run_process(request);
    return ran ? *ran : base::ProcessOutput{};
  }

  // A detached session whose first window runs `command` through sh.
  void start(const std::string& session, const std::string& window, const std::string& command) const {
    auto ran = run({"new-session", "-d", "-s", session, "-n", window, "-x", "160", "-y", "40", "sh", "-c", command});
    ASSERT_TRUE(ran.success()) << ran.stderr_text;
  }

  std::string pane(const std::string& target) const { return run({"capture-pane", "-p", "-t", target}).stdout_text; }

  bool pane_shows(const std::string& target, const std::string& text) const {
    return testing_support::eventually([&] { return pane(target).find(text) != std::string::npos; });
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path socket_;
  testing_support::ScopedEnv env_;
};

}  // namespace conductor_testing
