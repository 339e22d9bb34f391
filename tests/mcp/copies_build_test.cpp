// The copies build gives way to the calls answered meanwhile: its scans
// wait while a call is answered, for no longer than the call's hold from its
// start and the build's budget in all (counted once however many threads
// wait), never while a call waits for the build itself, and not at all
// when no build is under way.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "mcp/copies_build.h"

namespace {

using namespace std::chrono_literals;
using mcp::CallAnswered;
using mcp::CopiesBuild;
using Clock = CopiesBuild::Clock;

// When the thread's give_way returned.
std::future<Clock::time_point> give_way_in_thread(CopiesBuild& build) {
  return std::async(std::launch::async, [&build] {
    build.give_way();
    return Clock::now();
  });
}

bool still_waiting(std::future<Clock::time_point>& paused) {
  return paused.wait_for(100ms) == std::future_status::timeout;
}

TEST(CopiesBuildGivesWay, TheScansWaitWhileACallIsAnsweredAndGoOnAsItEnds) {
  CopiesBuild build;
  build.call_hold = std::chrono::hours(1);
  build.pause_budget = std::chrono::hours(1);
  {
    const CallAnswered before_any_build(build);
    build.give_way();  // no build under way: at once
  }
  build.begin();
  build.give_way();  // no call: at once
  auto call = std::make_unique<CallAnswered>(build);
  auto paused = give_way_in_thread(build);
  EXPECT_TRUE(still_waiting(paused));
  // A second call ending leaves the first one holding the build.
  auto second = std::make_unique<CallAnswered>(build);
  second.reset();
  EXPECT_TRUE(still_waiting(paused));
  call.reset();
  ASSERT_EQ(paused.wait_for(30s), std::future_status::ready);
  EXPECT_GT(build.paused_for(), 0ms);
  build.end();
}

TEST(CopiesBuildGivesWay, ACallWaitingForTheBuildOrTheBuildsEndLetsItGo) {
  CopiesBuild build;
  build.call_hold = std::chrono::hours(1);
  build.pause_budget = std::chrono::hours(1);
  build.begin();
  const CallAnswered answered(build);
  auto paused = give_way_in_thread(build);
  EXPECT_TRUE(still_waiting(paused));
  // Another call waits for the copies: the build must not wait for it.
  auto waiting = std::async(std::launch::async, [&] {
    Clock::duration running_for{};
    return build.wait_done(30s, running_for);
  });
  ASSERT_EQ(paused.wait_for(30s), std::future_status::ready) << "a build waiting for a call waiting for it";
  build.give_way();  // at once while the call waits
  build.end();
  EXPECT_TRUE(waiting.get());
  // Once the build has ended nothing waits, though the call still runs.
  build.give_way();
}

TEST(CopiesBuildGivesWay, NoLongerThanTheCallsHoldNorTheBuildsBudget) {
  {
    CopiesBuild build;
    build.call_hold = 300ms;
    build.pause_budget = std::chrono::hours(1);
    build.begin();
    const CallAnswered answered(build);
    auto paused = give_way_in_thread(build);
    ASSERT_EQ(paused.wait_for(30s), std::future_status::ready) << "a call that never ends";
    build.give_way();  // its hold is over: at once
    build.end();
  }
  CopiesBuild build;
  build.call_hold = std::chrono::hours(1);
  build.pause_budget = 400ms;
  build.begin();
  const CallAnswered answered(build);
  // Four scanning threads pause together: the pause is counted once, so
  // none goes on before the whole budget has passed since they began.
  const Clock::time_point began = Clock::now();
  std::vector<std::future<Clock::time_point>> threads;
  for (int thread = 0; thread < 4; ++thread) threads.push_back(give_way_in_thread(build));
  for (auto& paused : threads) {
    ASSERT_EQ(paused.wait_for(30s), std::future_status::ready);
    EXPECT_GE(paused.get() - began, 400ms);
  }
  const Clock::time_point from = Clock::now();
  build.give_way();  // the budget is spent
  EXPECT_LT(Clock::now() - from, 10s);
  // The next build has a budget of its own.
  build.end();
  build.begin();
  auto paused = give_way_in_thread(build);
  EXPECT_TRUE(still_waiting(paused));
  build.end();
  ASSERT_EQ(paused.wait_for(30s), std::future_status::ready);
}

}  // namespace

namespace {

// Only a build under way holds back a whole read, and never the reads of
// the thread that builds: its reads are the build.
TEST(CopiesBuildHoldsBack, WholeReadsOfOtherThreadsWhileABuildRuns) {
  CopiesBuild build;
  auto held_elsewhere = [&build] {
    return std::async(std::launch::async, [&build] { return build.holds_back_whole_reads(); }).get();
  };
  EXPECT_FALSE(build.holds_back_whole_reads());
  build.begin();
  Clock::duration running_for{};
  EXPECT_TRUE(build.holds_back_whole_reads(&running_for));
  {
    const mcp::BuildsCopies building_here;
    {
      const mcp::BuildsCopies nested;
    }
    EXPECT_FALSE(build.holds_back_whole_reads());
    EXPECT_TRUE(held_elsewhere());
  }
  EXPECT_TRUE(build.holds_back_whole_reads());
  build.end();
  EXPECT_FALSE(held_elsewhere());
  EXPECT_FALSE(build.holds_back_whole_reads());
}

}  // namespace

namespace {

// A build held behind a large tree's start-up check lands nothing within
// a call's wait: the call answers at once, told how long the build has
// run; once the build goes on, calls wait for it again.
TEST(CopiesBuildHeldBehindStartUp, CallsDoNotWaitForItUntilItGoesOn) {
  CopiesBuild build;
  build.begin();
  build.hold_behind_start_up(true);
  Clock::duration running_for{};
  const auto asked = Clock::now();
  EXPECT_FALSE(build.wait_done(std::chrono::hours(1), running_for));
  EXPECT_LT(Clock::now() - asked, 30s);
  EXPECT_GE(running_for, Clock::duration::zero());
  // A copy already in place still answers.
  EXPECT_TRUE(build.wait_until_ready(std::chrono::hours(1), [] { return true; }, running_for));

  build.hold_behind_start_up(false);
  auto waiting = std::async(std::launch::async, [&] {
    Clock::duration ran{};
    return build.wait_done(30s, ran);
  });
  EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout) << "a build under way is waited for again";
  build.end();
  EXPECT_TRUE(waiting.get());
}

}  // namespace
