#include "base/process.h"

#include <gtest/gtest.h>

#include <csignal>

#include "support/temp_dir.h"

namespace {

using base::ProcessRequest;
using base::run_process;

TEST(RunProcess, CapturesOutputAndExitCode) {
  auto out = run_process({.argv = {"sh", "-c", "echo out; echo err >&2; exit 3"}});
  ASSERT_TRUE(out) << out.error().one_line();
  EXPECT_EQ(out->stdout_text, "out\n");
  EXPECT_EQ(out->stderr_text, "err\n");
  EXPECT_EQ(out->exit_code, 3);
  EXPECT_FALSE(out->success());
}

TEST(RunProcess, ArgumentsAreNeverInterpretedByAShell) {
  auto out = run_process({.argv = {"printf", "%s|", "a b", "$(echo no)", ";ls"}});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->stdout_text, "a b|$(echo no)|;ls|");
}

TEST(RunProcess, FeedsStandardInputAndRunsInTheGivenFolder) {
  testing_support::TempDir dir;
  std::string big(300000, 'x');  // more than a pipe buffer in both directions
  auto out = run_process({.argv = {"sh", "-c", "pwd; cat"}, .cwd = dir.path(), .stdin_data = big});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->stdout_text, dir.path().string() + "\n" + big);
}

TEST(RunProcess, TimeOutKillsTheWholeProcessGroup) {
  auto start = std::chrono::steady_clock::now();
  // The grandchild keeps the output pipe open; it must die with the group.
  auto out = run_process({.argv = {"sh", "-c", "sleep 30 & sleep 30"}, .timeout = std::chrono::milliseconds(300)});
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Closing the output pipes is not the end of the child: its exit status
// is still waited for, and a child that keeps running is still held to
// the time-out and killed.
TEST(RunProcess, WaitsPastClosedPipesForTheExitWithinTheTimeOut) {
  auto late_exit = run_process({.argv = {"sh", "-c", "exec >/dev/null 2>&1; sleep 0.2; exit 4"}});
  ASSERT_TRUE(late_exit);
  EXPECT_EQ(late_exit->exit_code, 4);
  EXPECT_FALSE(late_exit->timed_out);

  auto start = std::chrono::steady_clock::now();
  auto lingering = run_process({.argv = {"sh", "-c", "exec >/dev/null 2>&1; sleep 30"},
                                .timeout = std::chrono::milliseconds(300)});
  ASSERT_TRUE(lingering);
  EXPECT_TRUE(lingering->timed_out);
  EXPECT_EQ(lingering->term_signal, SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// A caller that ignores SIGPIPE must not pass that on: a pipeline in the
// child would otherwise report broken pipes instead of ending quietly.
TEST(RunProcess, ChildGetsTheDefaultSigpipeAction) {
  auto* previous = ::signal(SIGPIPE, SIG_IGN);
  auto out = run_process({.argv = {"sh", "-c", "yes | head -n 1"}});
  ::signal(SIGPIPE, previous);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->stdout_text, "y\n");
  EXPECT_EQ(out->stderr_text, "");
}

TEST(RunProcess, MissingProgramOrFolderIsAnError) {
  auto missing = run_process({.argv = {"no-such-program-cvn-test"}});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find("no-such-program-cvn-test"), std::string::npos);
  auto bad_dir = run_process({.argv = {"true"}, .cwd = "/no/such/folder"});
  EXPECT_FALSE(bad_dir);
}

TEST(RunProcess, EnvironmentChangesReachTheChild) {
  ::setenv("CVN_TEST_DROP", "1", 1);
  auto out = run_process({.argv = {"sh", "-c", "echo \"$CVN_TEST_SET:${CVN_TEST_DROP:-gone}\""},
                          .set_env = {{"CVN_TEST_SET", "yes"}},
                          .unset_env = {"CVN_TEST_DROP"}});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->stdout_text, "yes:gone\n");
}

}  // namespace
