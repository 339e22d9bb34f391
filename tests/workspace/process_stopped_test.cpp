// What the relay asks before it gives up on a silent daemon: whether the
// system shows the process stopped. A process that runs or sleeps is never
// taken for a hung one, however long it stays silent.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "workspace/daemon_files.h"

#include <gtest/gtest.h>

namespace {

using workspace::daemon::process_is_stopped;

bool eventually_stopped(pid_t pid, bool wanted) {
  for (int i = 0; i < 2000; ++i) {
    if (process_is_stopped(pid) == wanted) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(ProcessStopped, OnlyAStoppedProcessCountsAsStopped) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();  // sleeps, as a daemon waiting on a long call does
    ::_exit(0);
  }
  EXPECT_TRUE(eventually_stopped(child, false));
  ::kill(child, SIGSTOP);
  EXPECT_TRUE(eventually_stopped(child, true));
  ::kill(child, SIGCONT);
  EXPECT_TRUE(eventually_stopped(child, false));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Gone, or never a process: nothing to give up on.
  EXPECT_FALSE(process_is_stopped(child));
  EXPECT_FALSE(process_is_stopped(0));
  EXPECT_FALSE(process_is_stopped(-1));
}

}  // namespace
