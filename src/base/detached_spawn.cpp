// See detached_spawn.h.
#include "base/detached_spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace base {

std::expected<pid_t, int> spawn_detached(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                                         int stdout_fd, int stderr_fd, std::vector<std::string> env,
                                         bool own_session) {
  // With no words, args[0] below would be the terminating null pointer and name no program.
  if (argv.empty()) return std::unexpected(EINVAL);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (own_session) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  // The child runs these actions in the order they are added. The output descriptors must be
  // duplicated before everything from 3 up is closed: a log open on 7 first becomes 1, then 7
  // goes.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // Both arrays only borrow the characters of argv and env, which outlive the spawn call, and each
  // must end in a null pointer.
  std::vector<char*> args;
  for (const auto& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The spawn call returns its error number directly, so errno is not consulted.
  if (rc != 0) return std::unexpected(rc);
  return pid;
}

std::optional<int> wait_child_until(pid_t pid, std::chrono::steady_clock::time_point deadline, int& wait_error) {
  wait_error = 0;
  // A descriptor that becomes readable when the child ends: the wait sleeps
  // until then instead of polling; without it, short sleeps.
  const int ended_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  std::optional<int> result;
  for (;;) {
    int status = 0;
    // The child is checked before the deadline, so one that has already ended is reaped even when
    // the deadline is past.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result = status;
      break;
    }
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) {
      wait_error = errno;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // The cap keeps the value within int for distant deadlines; the loop simply goes round again.
    // Without the descriptor it also bounds how late an exit is noticed: with 250 ms left, the
    // sleep is 100 ms, not 250.
    const int wait_ms = static_cast<int>(std::min<std::int64_t>(left.count(), ended_fd >= 0 ? 60'000 : 100));
    if (ended_fd >= 0) {
      pollfd ended{ended_fd, POLLIN, 0};
      (void)::poll(&ended, 1, wait_ms);
    } else {
      ::usleep(static_cast<useconds_t>(wait_ms) * 1000);
    }
  }
  if (ended_fd >= 0) ::close(ended_fd);
  return result;
}

// The negative pid addresses the process group with that number, so the child must lead its own
// group, as it does when spawned with own_session true.
std::optional<int> stop_child_group(pid_t pid, std::chrono::milliseconds grace) {
  (void)::kill(-pid, SIGTERM);
  int wait_error = 0;
  auto ended = wait_child_until(pid, std::chrono::steady_clock::now() + grace, wait_error);
  // What the leader started may outlive it in the group; the group's id
  // stays taken while any of them lives, so this reaches only them.
  (void)::kill(-pid, SIGKILL);
  if (ended) return ended;
  // On a wait error there is nothing left to reap here. Otherwise the grace ran out, and the
  // blocking wait below collects the child just sent SIGKILL, retrying when a signal interrupts
  // it.
  if (wait_error != 0) return std::nullopt;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

}  // namespace base
