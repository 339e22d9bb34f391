// Pipe helpers for the MCP tests; see pipe_peer.h.
#include "support/pipe_peer.h"
#include "support/quiet_review.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/run_cvn.h"
#include "support/unprivileged.h"

namespace mcp_testing {

std::optional<std::string> LineSource::next(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (ended_) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd wait{fd_, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[65536];
    ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) ended_ = true;
    else pending_.append(buffer, static_cast<size_t>(got));
  }
}

bool LineSource::at_end(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ended_ && std::chrono::steady_clock::now() < deadline) {
    if (next(std::chrono::milliseconds(50))) return false;  // more output arrived
  }
  return ended_ && pending_.empty();
}

void write_text(int fd, const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    ssize_t wrote = ::write(fd, text.data() + at, text.size() - at);
    if (wrote <= 0) return;
    at += static_cast<size_t>(wrote);
  }
}

McpChild::McpChild(const std::filesystem::path& root, std::map<std::string, std::string> env,
                   std::vector<std::string> extra_args, McpChildOptions options) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
  stderr_path_ = options.stderr_path.empty() ? root.parent_path() / (root.filename().string() + ".stderr")
                                             : options.stderr_path;
  if (options.stderr_path.empty()) made_beside_root_.push_back(stderr_path_);
  std::error_code ec;
  if (options.quiet_review && std::filesystem::is_directory(root, ec) &&
      !std::filesystem::exists(root / ".cvn" / "deadgame.json", ec))
    testing_support::write_quiet_review(root);
  // The server tidies the user's agent settings at start: never the real
  // ones. A private home beside the root unless the test names one.
  std::string private_home;
  if (!env.contains("HOME")) {
    private_home = (root.parent_path() / (root.filename().string() + ".home")).string();
    if (!std::filesystem::exists(private_home, ec)) made_beside_root_.emplace_back(private_home);
    std::filesystem::create_directories(private_home, ec);
  }
  std::string binary = testing_support::cvn_binary();
  // The unprivileged user may not reach the build's folder (a clone in a
  // 0700 temp folder or in root's home): it runs a link of the binary made
  // beside the root, in the folder the test handed over to it.
  if (options.unprivileged && testing_support::running_as_root()) {
    const std::filesystem::path folder = root.parent_path() / (root.filename().string() + ".bin");
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path linked = folder / "cvn";
    std::filesystem::remove(linked, ec);
    std::filesystem::create_hard_link(binary, linked, ec);
    if (ec) std::filesystem::copy_file(binary, linked, ec);
    if (!ec) {
      made_beside_root_.push_back(folder);
      binary = linked.string();
    }
  }
  std::vector<std::string> args = {binary};
  args.insert(args.end(), options.global_args.begin(), options.global_args.end());
  args.push_back("mcp");
  args.push_back(root.string());
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(::open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), 2);
    ::setenv("CVN_NO_TELEMETRY", "1", 1);
    ::unsetenv("CVN_CRASH_REPORTS");
    if (options.through_launcher) {
      for (const char* name : {"CV_NO_DAEMON", "CV_NO_SUPERVISE", "CV_DAEMON_IDLE_TIMEOUT"}) ::unsetenv(name);
    } else {
      // The server itself, in this very process: no daemon, no supervisor.
      ::setenv("CV_NO_DAEMON", "1", 1);
      ::setenv("CV_NO_SUPERVISE", "1", 1);
    }
    ::setenv("CV_COMPRESS", "none", 1);
    if (!private_home.empty()) ::setenv("HOME", private_home.c_str(), 1);
    for (const auto& [key, value] : env) ::setenv(key.c_str(), value.c_str(), 1);
    for (const auto& name : options.unset_env) ::unsetenv(name.c_str());
    if (options.unprivileged && testing_support::running_as_root() &&
        (::setgroups(0, nullptr) != 0 ||
         ::setresgid(testing_support::kUnprivilegedId, testing_support::kUnprivilegedId,
                     testing_support::kUnprivilegedId) != 0 ||
         ::setresuid(testing_support::kUnprivilegedId, testing_support::kUnprivilegedId,
                     testing_support::kUnprivilegedId) != 0))
      ::_exit(126);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  stdin_fd_ = in[1];
  stdout_fd_ = out[0];
  out_ = LineSource(stdout_fd_);
}

McpChild::~McpChild() {
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  close_stdin();
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
  std::error_code ignored;
  for (const auto& path : made_beside_root_) std::filesystem::remove_all(path, ignored);
}

void McpChild::close_stdin() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  stdin_fd_ = -1;
}

void McpChild::close_output() {
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
  stdout_fd_ = -1;
  out_ = LineSource(-1);
}

std::optional<int> McpChild::wait_exit(std::chrono::milliseconds timeout) {
  // Asked again once reaped (a test, then its fixture's teardown), the
  // status is known: waiting for a pid that is gone would take the whole
  // time-out.
  if (reaped_) return exit_status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::string McpChild::stderr_text() const {
  std::ifstream in(stderr_path_);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::map<std::string, std::string> private_child_env(const std::filesystem::path& base) {
  return {{"HOME", (base / "h").string()},          {"CVN_CACHE_ROOT", (base / "cache").string()},
          {"XDG_RUNTIME_DIR", (base / "run").string()}, {"CVN_NO_TELEMETRY", "1"},
          {"CV_NO_DAEMON", "1"},                       {"CV_COMPRESS", "none"}};
}

}  // namespace mcp_testing
