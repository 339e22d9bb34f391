// The id of a process that has ended (forked, exited and reaped), for the
// tests of what is removed for ended processes and kept for running ones.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

inline pid_t ended_process_id() {
  const pid_t child = ::fork();
  if (child == 0) std::_Exit(0);
  EXPECT_GT(child, 0);
  EXPECT_EQ(::waitpid(child, nullptr, 0), child);
  return child;
}

}  // namespace testing_support
