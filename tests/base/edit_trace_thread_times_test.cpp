#include "base/edit_trace.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Runs on the processor until the counts show `span` of the thread's own
// time (or 5 s have passed: counts that never move fail the test, not hang).
void busy_for(std::chrono::nanoseconds span) {
  const edit_trace::ThreadTimes start = edit_trace::thread_times();
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  volatile unsigned long sink = 0;
  while (edit_trace::thread_times().ran - start.ran < span && std::chrono::steady_clock::now() < give_up)
    for (int i = 0; i < 10000; ++i) sink = sink + static_cast<unsigned long>(i);
}

// The counts are read again at every call (the file they come from stays
// open per thread), and each thread reads its own: a thread that slept
// beside a busy one shows nearly none of the busy one's running.
TEST(EditTraceThreadTimes, EachReadIsFreshAndEachThreadReadsItsOwn) {
  const edit_trace::ThreadTimes first = edit_trace::thread_times();
  busy_for(30ms);
  const edit_trace::ThreadTimes second = edit_trace::thread_times();
  ASSERT_GE(second.ran - first.ran, 30ms);

  std::chrono::nanoseconds sleeper_ran{};
  std::thread sleeper([&] {
    const edit_trace::ThreadTimes before = edit_trace::thread_times();
    std::this_thread::sleep_for(60ms);
    sleeper_ran = edit_trace::thread_times().ran - before.ran;
  });
  busy_for(40ms);
  sleeper.join();
  EXPECT_LT(sleeper_ran, 20ms);

  const edit_trace::ThreadTimes third = edit_trace::thread_times();
  EXPECT_GE(third.ran - second.ran, 40ms);
}

}  // namespace
