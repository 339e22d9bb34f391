// Permission bits do not bind the superuser, and the suite runs as root in
// CI: tests of unreadable files and folders drop to an unprivileged user
// (nobody) for the part that must meet the refusal. Running as anyone else,
// the helpers change nothing. Header-only; POSIX.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support {

inline constexpr uid_t kUnprivilegedId = 65534;

inline bool running_as_root() { return ::geteuid() == 0; }

// The argument list prefix that runs a program as the unprivileged user.
inline std::vector<std::string> unprivileged_prefix() {
  if (!running_as_root()) return {};
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

// Gives a folder and everything below it to the unprivileged user, so a
// child running as that user can work in it.
inline void hand_over(const std::filesystem::path& folder) {
  if (!running_as_root()) return;
  (void)::lchown(folder.c_str(), kUnprivilegedId, kUnprivilegedId);
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    (void)::lchown(it->path().c_str(), kUnprivilegedId, kUnprivilegedId);
}

// Takes the write bits off each folder (read and enter stay for everyone),
// as a checkout without write permission has them.
inline void make_read_only(std::initializer_list<std::filesystem::path> folders) {
  namespace fs = std::filesystem;
  const auto read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  for (const fs::path& folder : folders) fs::permissions(folder, read_only);
}

// Runs `body` as the unprivileged user (in a forked child when running as
// root) and gives back its text; "child failed" when the child did not
// report.
inline std::string run_unprivileged(const std::function<std::string()>& body) {
  if (!running_as_root()) return body();
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "child failed: no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
        ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0)
      ::_exit(2);
    std::string text = body();
    const char* at = text.data();
    size_t left = text.size();
    while (left > 0) {
      ssize_t n = ::write(pipe_fds[1], at, left);
      if (n <= 0) ::_exit(3);
      at += n;
      left -= static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return text;
}

}  // namespace testing_support
