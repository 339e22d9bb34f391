// A program tree is waited for whole: the program, what it started, and a
// process of its terminal session whose parent already ended. None of it
// is taken for gone while it can still write, and SIGKILL reaches all of it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "workspace/process_tree.h"

#include <gtest/gtest.h>

#include "support/eventually.h"

namespace {

// A session leader that ignores SIGHUP and SIGTERM, with a child that does
// the same and a grandchild orphaned at once (its parent exits).
pid_t start_stubborn_session() {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    ::execl("/bin/sh", "sh", "-c",
            "trap '' HUP TERM; sh -c \"trap '' HUP TERM; while :; do sleep 0.1; done\" & "
            "sh -c \"(trap '' HUP TERM; while :; do sleep 0.1; done) &\"; while :; do sleep 0.1; done",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return child;
}

TEST(ProcessTree, TheWholeTreeIsWaitedForAndKilled) {
  const pid_t leader = start_stubborn_session();
  ASSERT_GT(leader, 0);
  workspace::ProcessTree tree;
  // The leader, its two loops (one orphaned) and their sleeps. A snapshot
  // can read the leader before its setsid() and its children after, so it
  // is taken again until the leader heads its own session: a tree without
  // the session misses the orphan, which then outlives the test.
  ASSERT_TRUE(testing_support::eventually([&] {
    tree = workspace::snapshot_process_tree(leader);
    return tree.session == leader && tree.members.size() >= 3;
  }));
  EXPECT_EQ(tree.session, leader);
  EXPECT_EQ(tree.members.front().pid, leader);
  EXPECT_TRUE(workspace::process_tree_alive(tree));

  workspace::signal_process_tree(tree, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(workspace::process_tree_alive(tree)) << "the tree ignores SIGTERM";

  workspace::signal_process_tree(tree, SIGKILL);
  ::waitpid(leader, nullptr, 0);
  EXPECT_TRUE(testing_support::eventually([&] { return !workspace::process_tree_alive(tree); }));
}

TEST(ProcessTree, AGoneOrForeignRootIsNoTree) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  auto gone = workspace::snapshot_process_tree(child);
  EXPECT_TRUE(gone.members.empty());
  EXPECT_FALSE(workspace::process_tree_alive(gone));
  EXPECT_TRUE(workspace::is_self_or_ancestor(::getpid()));
  EXPECT_TRUE(workspace::is_self_or_ancestor(::getppid()));
  EXPECT_FALSE(workspace::is_self_or_ancestor(child));
}

}  // namespace
