// The hold that keeps background linking back while edits go on: it waits
// for a quiet spell after the last job (not only after the last queued),
// never past the run's bound however long the edits go on, and a stop
// ends it at once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "index/watch/edits_pause_hold.h"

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
  std::thread worker([&] {
    std::this_thread::sleep_for(200ms);
    jobs.finished();
  });
  const auto began = Clock::now();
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

}  // namespace
}  // namespace watcher
