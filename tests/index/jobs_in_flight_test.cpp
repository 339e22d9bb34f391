// The count of file jobs in flight that the watch loop's background work
// waits on: a wait ends with the last job, and at its limit while a job
// stays (the background work slows down, it never stops); the edits have
// paused once none is in flight or was queued for a while.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "index/watch/jobs_in_flight.h"

namespace watcher {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(JobsInFlight, AWaitEndsWhenTheLastJobFinishesAndNotBefore) {
  JobsInFlight jobs;
  jobs.queued();
  jobs.queued();
  std::atomic<bool> waited = false;
  const auto began = Clock::now();
  std::thread waiter([&] {
    EXPECT_TRUE(jobs.wait_for_none(60s));
    waited = true;
  });
  jobs.finished();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(waited) << "one job is still in flight";
  jobs.finished();
  waiter.join();
  EXPECT_LT(Clock::now() - began, 30s) << "the wait ended with the last job, not at its limit";
  EXPECT_EQ(jobs.count(), 0u);
}

TEST(JobsInFlight, AWaitEndsAtItsLimitWhileAJobStays) {
  JobsInFlight jobs;
  jobs.queued();
  const auto began = Clock::now();
  EXPECT_FALSE(jobs.wait_for_none(20ms));
  EXPECT_GE(Clock::now() - began, 20ms);
  EXPECT_EQ(jobs.count(), 1u);
}

TEST(JobsInFlight, NoJobMeansNoWaitAndAStrayFinishLeavesTheCountAtZero) {
  JobsInFlight jobs;
  jobs.finished();
  EXPECT_EQ(jobs.count(), 0u);
  const auto began = Clock::now();
  EXPECT_TRUE(jobs.wait_for_none(60s));
  EXPECT_LT(Clock::now() - began, 30s);
  jobs.queued();
  EXPECT_EQ(jobs.count(), 1u) << "the stray finish did not wrap the count round";
}

// The edits have paused only once no job is in flight and none was queued
// or finished for the whole quiet time asked for; before any job, they
// have. (A long first job is followed by the next edit right after it.)
TEST(JobsInFlight, EditsHavePausedOnlyWithNoJobInFlightAndNoneQueuedOrFinishedForTheQuietTime) {
  JobsInFlight jobs;
  EXPECT_TRUE(jobs.paused_for(1h)) << "no job was ever queued";
  jobs.queued();
  EXPECT_FALSE(jobs.paused_for(0s)) << "a job is in flight";
  jobs.finished();
  EXPECT_TRUE(jobs.paused_for(0s));
  EXPECT_FALSE(jobs.paused_for(1h)) << "a job was queued just now";
  const auto finished_at = Clock::now();
  while (Clock::now() - finished_at < 30ms) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(jobs.paused_for(20ms));
  jobs.queued();
  const auto queued_at = Clock::now();
  while (Clock::now() - queued_at < 300ms) std::this_thread::sleep_for(5ms);
  const auto finishing = Clock::now();
  jobs.finished();
  const bool paused = jobs.paused_for(250ms);
  // (Only when this thread was not held up longer than the quiet time.)
  if (Clock::now() - finishing < 250ms) EXPECT_FALSE(paused) << "a job finished just now, though queued long before";
}

}  // namespace
}  // namespace watcher
