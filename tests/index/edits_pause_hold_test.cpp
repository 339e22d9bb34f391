// The hold that keeps background linking back while edits go on: it waits
// for a quiet spell after the last job (not only after the last queued),
// never past the run's bound however long the edits go on, a stop ends it
// at once, and it waits asleep rather than looking every few ms.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "index/watch/edits_pause_hold.h"
#include "support/thread_sleeps.h"

namespace watcher {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(EditsPauseHold, WaitsForTheQuietAfterTheLastJobAndNoLonger) {
  JobsInFlight jobs;
  StopSignal stop;
  EditsPauseHold hold(jobs, stop, 100ms, 60s);
  hold.run_begins();
  const auto idle = Clock::now();
  hold.hold();
  EXPECT_LT(Clock::now() - idle, 30s) << "no job ever: no wait";

  jobs.queued();
  // Read before the worker starts: its 200 ms begin at once, and a reading
  // taken after a loaded machine let it run would come out short.
  const auto began = Clock::now();
  std::thread worker([&] {
    std::this_thread::sleep_for(200ms);
    jobs.finished();
  });
  hold.hold();
  const auto held = Clock::now() - began;
  worker.join();
  // The job ran 200 ms, then the quiet of 100 ms after its end.
  EXPECT_GE(held, 300ms);
  EXPECT_LT(held, 30s);
  EXPECT_TRUE(jobs.paused_for(100ms));
}

TEST(EditsPauseHold, EditsThatNeverPauseHoldTheRunOnlyForItsBound) {
  JobsInFlight jobs;
  StopSignal stop;
  EditsPauseHold hold(jobs, stop, 1h, 150ms);
  jobs.queued();  // in flight the whole test
  hold.run_begins();
  const auto began = Clock::now();
  hold.hold();
  hold.hold();  // the bound is the run's, not each hold's
  const auto held = Clock::now() - began;
  EXPECT_GE(held, 150ms);
  EXPECT_LT(held, 30s);
  hold.run_begins();
  const auto again = Clock::now();
  hold.hold();
  EXPECT_GE(Clock::now() - again, 150ms) << "a new run gets a bound of its own";
}

TEST(EditsPauseHold, AStopEndsTheHold) {
  JobsInFlight jobs;
  StopSignal stop;
  EditsPauseHold hold(jobs, stop, 1h, 1h);
  jobs.queued();
  hold.run_begins();
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });
  const auto began = Clock::now();
  hold.hold();
  stopper.join();
  EXPECT_LT(Clock::now() - began, 30s);
}

// A hold through a job of 600 ms and the quiet after it wakes a few times
// (at each quiet's length), not every 20 ms as it did: on a busy machine
// each wake-up of the linking thread waited for a processor beside the
// edit it waited for.
TEST(EditsPauseHold, AHoldSleepsThroughTheJobsRatherThanLookingEveryFewMs) {
  JobsInFlight jobs;
  StopSignal stop;
  EditsPauseHold hold(jobs, stop, 200ms, 60s);
  jobs.queued();
  std::atomic<pid_t> holder = 0;
  std::atomic<bool> held = false;
  std::thread holding([&] {
    holder = testing_support::this_thread_id();
    hold.run_begins();
    hold.hold();
    held = true;
  });
  while (holder == 0) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(50ms);
  const long before = testing_support::thread_sleeps(holder);
  std::this_thread::sleep_for(550ms);
  jobs.finished();
  const long during = testing_support::thread_sleeps(holder) - before;
  holding.join();
  EXPECT_TRUE(held);
  EXPECT_GE(before, 0);
  // (Looking every 20 ms made about 27 in that time.)
  EXPECT_LT(during, 10) << "woken " << during << " times while the job was in flight";
}

}  // namespace
}  // namespace watcher
