// The wall clock of the orchestrator and the deliberation engine, in
// milliseconds since the Unix epoch. Everything that stamps or ages a task
// or a session reads time through a `Clock`, so tests can set the time and
// step it back; the system clock is the default everywhere.
//
// Thread-safety: `system_clock()` and `ManualClock` may be read from any
// thread; a `ManualClock` may be set while others read it.
#pragma once

#include <atomic>
#include <cstdint>

namespace agent {

class Clock {
 public:
  virtual ~Clock() = default;
  // Whole seconds × 1000 plus nanoseconds / 1,000,000; 0 before the epoch.
  virtual std::uint64_t now_ms() const = 0;
};

// The process's wall clock; lives for the whole process.
const Clock& system_clock();

// A clock that reads what it was last set to.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::uint64_t start_ms = 0) : now_(start_ms) {}
  std::uint64_t now_ms() const override { return now_.load(); }
  void set(std::uint64_t ms) { now_.store(ms); }
  void advance(std::uint64_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<std::uint64_t> now_;
};

// How long ago `then` was, never negative: a time that lies after `now`
// (the clock stepped back) is 0 ms old, not almost 2^64 ms.
inline std::uint64_t elapsed_ms(std::uint64_t now, std::uint64_t then) { return now > then ? now - then : 0; }

}  // namespace agent
