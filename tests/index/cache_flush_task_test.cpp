// The cache flush task rests after a slow save, so that a large cache is
// not written again and again while edits keep asking for saves, and a
// quick save keeps its period.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "index/watch/cache_flush_task.h"
#include "index/watch/save_request.h"

namespace watcher {
namespace {

using namespace std::chrono_literals;

// Runs the task for `length` with a save asked for every millisecond (as
// many file jobs would) and saves that take `save_time`; the saves made.
int saves_made(std::chrono::milliseconds save_time, std::chrono::milliseconds length) {
  SaveRequest requests;
  std::atomic<int> saves = 0;
  std::thread task([&] {
    cache_flush_task(
        [&]() -> base::Status {
          ++saves;
          std::this_thread::sleep_for(save_time);
          return {};
        },
        5ms, requests);
  });
  const auto until = std::chrono::steady_clock::now() + length;
  while (std::chrono::steady_clock::now() < until) {
    requests.request();
    std::this_thread::sleep_for(1ms);
  }
  requests.stop();  // ends a rest as well as a wait
  task.join();
  return saves.load();
}

TEST(CacheFlushTask, ASlowSaveRestsTheTaskForNineTimesItsLength) {
  // 40 ms a save, then 360 ms of rest: three saves in a second at most,
  // where saves one after the other made twenty-five.
  EXPECT_LE(saves_made(40ms, 1000ms), 3);
}

TEST(CacheFlushTask, AQuickSaveKeepsThePeriod) {
  EXPECT_GE(saves_made(0ms, 300ms), 5);
}

// Each save waits first for what the loop puts before it (the file jobs
// in flight): 'w' for a wait, 's' for a save, in the order they ran.
TEST(CacheFlushTask, EachSaveComesAfterItsWaitForTheJobsInFlight) {
  SaveRequest requests;
  std::string steps;
  std::thread task([&] {
    cache_flush_task(
        [&]() -> base::Status {
          steps += 's';
          if (steps.size() == 6) requests.stop();
          return {};
        },
        1ms, requests, [&] { steps += 'w'; });
  });
  task.join();
  EXPECT_EQ(steps, "wswsws");
}

}  // namespace
}  // namespace watcher
