// The count of file jobs in flight that the watch loop's background work
// waits on: a wait ends with the last job, and at its limit while a job
// stays (the background work slows down, it never stops); the edits have
// paused once none is in flight or was queued for a while, and a thread
// that waits for that can sleep until it would be so; the end of the last
// job wakes the threads that asked, and a job queue's nudge wakes its
// timed receive once, even when sent before the receive began.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "index/watch/event_router.h"
#include "index/watch/file_event.h"
#include "index/watch/file_job_queue.h"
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

// The sleep of work waiting for a pause: the whole quiet while a job is
// in flight (never zero, so a loop on it never spins), what is left of it
// after the last job, nothing once it has passed or before any job.
TEST(JobsInFlight, TheQuietLeftCountsFromTheLastJobAndIsNeverZeroWhileOneIsInFlight) {
  JobsInFlight jobs;
  EXPECT_EQ(jobs.quiet_left(1h), Clock::duration::zero()) << "no job was ever queued";
  jobs.queued();
  EXPECT_EQ(jobs.quiet_left(300ms), Clock::duration(300ms));
  EXPECT_GT(jobs.quiet_left(0s), Clock::duration::zero()) << "a job is in flight";
  jobs.finished();
  const auto left = jobs.quiet_left(1h);
  EXPECT_GT(left, Clock::duration(1h - 10min));
  EXPECT_LE(left, Clock::duration(1h));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(jobs.quiet_left(20ms), Clock::duration::zero());
  EXPECT_TRUE(jobs.paused_for(20ms));
}

TEST(JobsInFlight, TheLastJobsEndCallsEveryWakeAskedForUntilItIsForgotten) {
  JobsInFlight jobs;
  int first = 0;
  int second = 0;
  const std::uint64_t first_call = jobs.call_when_none([&] { ++first; });
  (void)jobs.call_when_none([&] { ++second; });
  jobs.queued();
  jobs.queued();
  jobs.finished();
  EXPECT_EQ(first + second, 0) << "one job is still in flight";
  jobs.finished();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  jobs.forget_call(first_call);
  jobs.queued();
  jobs.finished();
  EXPECT_EQ(first, 1) << "forgotten";
  EXPECT_EQ(second, 2);
}

TEST(JobQueue, ANudgeEndsATimedReceiveOnceAndIsKeptUntilOneBegins) {
  JobQueue queue;
  queue.nudge();  // sent while the receiver was busy: not lost
  const auto began = Clock::now();
  EXPECT_FALSE(queue.receive_for(1h).has_value());
  EXPECT_LT(Clock::now() - began, 30s);
  EXPECT_FALSE(queue.receive_for(20ms).has_value()) << "used up by the receive it ended";
  EXPECT_GE(Clock::now() - began, 20ms);

  std::thread nudger([&] {
    std::this_thread::sleep_for(50ms);
    queue.nudge();
  });
  const auto waiting = Clock::now();
  EXPECT_FALSE(queue.receive_for(1h).has_value());
  EXPECT_LT(Clock::now() - waiting, 30s) << "the nudge woke it, not the timeout";
  nudger.join();

  queue.nudge();
  ASSERT_TRUE(queue.send(FileEvent{.kind = EventKind::Modify, .path = "./a.c"}));
  const auto job = queue.receive_for(1h);
  ASSERT_TRUE(job.has_value()) << "a job waiting is taken, nudged or not";
  EXPECT_EQ(job->path, "./a.c");
}

// The events of a path queued behind other jobs are one job, in the place
// of the first, saying what the newest says; a removal seen on disk before
// a write still under way starts the wait to settle again.
TEST(JobQueue, EventsOfAPathStillQueuedAreOneJobThatTheNewestDecides) {
  const FileEvent unlinked{.kind = EventKind::Remove, .path = "./a.c", .unlinked = true};
  const FileEvent writing{.kind = EventKind::Modify, .path = "./a.c", .still_writing = true};
  const FileEvent closed{.kind = EventKind::Modify, .path = "./a.c"};
  const FileEvent moved_in{.kind = EventKind::Create, .path = "./a.c"};
  const FileEvent ruled_out{.kind = EventKind::Remove, .path = "./a.c"};
  struct Case {
    const char* what;
    std::vector<FileEvent> sent;
    FileEvent job;
  };
  const std::vector<Case> cases = {
      {"saved three times", {closed, closed, closed}, closed},
      {"saved, then written again and not closed yet", {moved_in, writing}, writing},
      {"written, then closed", {writing, writing, closed}, closed},
      {"unlinked, then written: still waiting for its close", {unlinked, writing},
       FileEvent{.kind = EventKind::Modify, .path = "./a.c", .unlinked = true, .still_writing = true}},
      {"unlinked, moved in, then written again", {unlinked, moved_in, writing}, writing},
      {"unlinked, written and closed", {unlinked, writing, closed}, closed},
      {"closed, then unlinked", {closed, unlinked}, unlinked},
      {"closed, then left out by the rules", {closed, ruled_out}, ruled_out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobQueue queue;
    ASSERT_TRUE(queue.send(FileEvent{.kind = EventKind::Modify, .path = "./first.c"}));
    for (const FileEvent& event : c.sent) ASSERT_TRUE(queue.send(event));
    ASSERT_TRUE(queue.send(FileEvent{.kind = EventKind::Modify, .path = "./last.c"}));
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue.receive()->path, "./first.c");
    const FileEvent job = *queue.receive();
    EXPECT_EQ(job, c.job);
    EXPECT_EQ(job.unlinked, c.job.unlinked);
    EXPECT_EQ(job.still_writing, c.job.still_writing);
    EXPECT_EQ(queue.receive()->path, "./last.c");
  }
}

// A merged event leaves the count of jobs in flight at once, so the count
// falls to none once the one job is done; a job taken out of its turn is
// gone from the queue.
TEST(JobQueue, AMergedEventIsNotCountedInFlightTwice) {
  JobsInFlight in_flight;
  EventRouter events(1, nullptr, &in_flight);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(events.send({EventKind::Modify, "./a.c"}));
  ASSERT_TRUE(events.send({EventKind::Modify, "./b.c"}));
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(in_flight.count(), 2u);
  ASSERT_TRUE(events.jobs(0).take_queued("./b.c"));
  EXPECT_FALSE(events.jobs(0).take_queued("./b.c"));
  in_flight.finished();
  ASSERT_TRUE(events.jobs(0).receive());
  in_flight.finished();
  EXPECT_EQ(in_flight.count(), 0u);
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace watcher
