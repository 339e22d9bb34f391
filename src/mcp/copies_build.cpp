// The read ahead's build of the navigation copies; see copies_build.h.
#include "mcp/copies_build.h"

#include <algorithm>

namespace mcp {

void CopiesBuild::begin() {
  std::lock_guard lock(mutex_);
  running_ = true;
  began_ = Clock::now();
  paused_ = {};
  if (pausing_ > 0) pause_began_ = began_;
}

void CopiesBuild::end() {
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  ended_.notify_all();
  resumed_.notify_all();
}

namespace {

thread_local int builds_on_this_thread = 0;

}  // namespace

BuildsCopies::BuildsCopies() { ++builds_on_this_thread; }
BuildsCopies::~BuildsCopies() { --builds_on_this_thread; }

bool CopiesBuild::holds_back_whole_reads(Clock::duration* running_for) const {
  if (builds_on_this_thread > 0) return false;
  std::lock_guard lock(mutex_);
  if (!running_) return false;
  if (running_for != nullptr) *running_for = Clock::now() - began_;
  return true;
}

bool CopiesBuild::wait_done(std::chrono::milliseconds limit, Clock::duration& running_for) {
  return wait_until_ready(limit, [] { return false; }, running_for);
}

bool CopiesBuild::wait_until_ready(std::chrono::milliseconds limit, const std::function<bool()>& ready,
                                   Clock::duration& running_for) {
  const Clock::time_point deadline = Clock::now() + limit;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!running_) return true;
    // `ready` reads the copies under their own locks: asked with this one
    // let go, and asked again whenever a copy lands after it was asked.
    const std::uint64_t seen = placed_;
    lock.unlock();
    if (ready()) return true;
    lock.lock();
    if (held_behind_start_up_ && running_) {
      running_for = Clock::now() - began_;
      return false;
    }
    ++waiting_;
    // A build paused for calls resumes: this one needs it.
    resumed_.notify_all();
    const bool woken = ended_.wait_until(lock, deadline, [&] { return !running_ || placed_ != seen; });
    --waiting_;
    if (!woken) {
      running_for = Clock::now() - began_;
      return false;
    }
  }
}

void CopiesBuild::hold_behind_start_up(bool held) {
  std::lock_guard lock(mutex_);
  held_behind_start_up_ = held;
}

void CopiesBuild::copy_in_place() {
  {
    std::lock_guard lock(mutex_);
    ++placed_;
  }
  ended_.notify_all();
}

std::size_t CopiesBuild::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

CopiesBuild::CallMark CopiesBuild::call_began() {
  std::lock_guard lock(mutex_);
  return answering_.insert(Clock::now());
}

void CopiesBuild::call_ended(CallMark mark) {
  {
    std::lock_guard lock(mutex_);
    answering_.erase(mark);
  }
  resumed_.notify_all();
}

void CopiesBuild::give_way() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Until the newest call's hold ends, within what is left of the budget
    // (the pause under way counted once, however many threads wait in it).
    if (!running_ || waiting_ > 0 || answering_.empty()) return;
    const Clock::time_point now = Clock::now();
    const Clock::duration spent = paused_ + (pausing_ > 0 ? now - pause_began_ : Clock::duration{});
    const Clock::time_point until = std::min(*answering_.rbegin() + call_hold, now + (pause_budget - spent));
    if (until <= now) return;
    if (pausing_++ == 0) pause_began_ = now;
    const std::size_t calls = answering_.size();
    resumed_.wait_until(lock, until, [&] {
      return !running_ || waiting_ > 0 || answering_.size() != calls || Clock::now() >= until;
    });
    if (--pausing_ == 0) paused_ += Clock::now() - pause_began_;
  }
}

CopiesBuild::Clock::duration CopiesBuild::paused_for() const {
  std::lock_guard lock(mutex_);
  return paused_ + (pausing_ > 0 ? Clock::now() - pause_began_ : Clock::duration{});
}

}  // namespace mcp
