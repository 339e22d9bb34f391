// Writes that give way inside their statements; see writes_give_way.h.
#include "datalog/writes_give_way.h"

#include "base/edit_trace.h"

namespace datalog {

namespace {

// Innermost scope of this thread. Scopes nest, each keeping the one it covered in previous_.
thread_local WritesGiveWay* installed = nullptr;

}  // namespace

WritesGiveWay::WritesGiveWay(const std::function<bool()>* stop, const std::function<bool()>* armed)
    : previous_(installed) {
  if (stop != nullptr && *stop) {
    stop_ = stop;
    if (armed != nullptr && *armed) armed_ = armed;
    installed = this;
    last_look_ = edit_trace::now_if_enabled();
  }
}

WritesGiveWay::~WritesGiveWay() {
  // A scope given no usable stop was never installed, so it fails this test and leaves an outer
  // scope in place.
  if (installed == this) installed = previous_;
}

bool WritesGiveWay::installed_here() { return installed != nullptr; }

bool WritesGiveWay::reads_may_stop() {
  WritesGiveWay* scope = installed;
  return scope != nullptr && !scope->stopped_ && (scope->armed_ == nullptr || (*scope->armed_)());
}

bool WritesGiveWay::stop_now() {
  WritesGiveWay* scope = installed;
  if (scope == nullptr) return false;
  if (scope->stopped_) return true;
  if (!(*scope->stop_)()) {
    // A zero time means tracing was off at the start, so the clock is left alone from then on.
    if (scope->last_look_ != std::chrono::steady_clock::time_point{}) scope->last_look_ = edit_trace::now_if_enabled();
    return false;
  }
  edit_trace::note_span("write gave way: from the look before", scope->last_look_);
  scope->stopped_ = true;
  return true;
}

bool WritesGiveWay::stop_before_read() {
  WritesGiveWay* scope = installed;
  // stop_now answers true on every call after a stop, so testing stopped_ first is what makes this
  // true only once.
  return scope != nullptr && !scope->stopped_ && stop_now();
}

}  // namespace datalog
