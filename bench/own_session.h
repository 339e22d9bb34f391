// A bench that times work a cvn daemon does, run in a session of its own as
// the daemon is (workspace/launcher.cpp starts it with setsid).
//
// Linux shares a processor among the threads of a session as one group
// (autogroup): a bench started from a shell shared its time with whatever
// else that shell's session ran, a build or a loop beside the runs, and
// measured that rather than the daemon. On the Linux tree at load 32-43,
// with two busy loops in the session that started the runs, watch_bench
// --tree met 50 ms at p99 in 3 of 8 runs inside that session and in 7 of 8
// in one of its own.
//
// Threads: call it first thing in main, before any thread starts.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace bench_session {

namespace detail {
inline volatile sig_atomic_t child = 0;
inline void forward(int number) {
  if (child > 0) ::kill(child, number);
}
}  // namespace detail

// Returns in a session of its own: this process's when it can make one (it
// leads no process group: started by a script), else a child's, while this
// process forwards the stop signals to the child and ends with its status
// (an interactive shell makes every job a group leader, which setsid
// refuses). CVN_BENCH_SHARED_SESSION=1 stays in the caller's session.
inline void enter_own_session() {
  if (const char* shared = std::getenv("CVN_BENCH_SHARED_SESSION"); shared != nullptr && *shared == '1') return;
  if (::getsid(0) == ::getpid() || ::setsid() >= 0) return;
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork (the bench stays in the caller's session)");
    return;
  }
  if (child == 0) {
    (void)::setsid();
    return;
  }
  detail::child = child;
  struct sigaction action {};
  action.sa_handler = detail::forward;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(number, &action, nullptr);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) std::exit(1);
  std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

}  // namespace bench_session
