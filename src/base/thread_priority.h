// Lowering a thread's priority, for bulk work that must not starve the
// editor, the agent or a waiting call on the same machine.
#pragma once

#include <exception>
#include <optional>
#include <thread>
#include <type_traits>

namespace base {

// Sets the calling thread's nice value to `nice` unless it is that low
// already (on Linux the nice value
// is per thread, and threads it starts from then on inherit it; the rest
// of the process keeps its own). A thread may always lower itself; a
// failure leaves it as it was and is ignored.
void lower_own_priority(int nice = 10);

// Runs `work` on a thread of its own at nice `nice` and returns what it
// returns (or throws what it throws) on the calling thread, which keeps
// its priority: an unprivileged thread cannot raise itself back, so the
// threads it would start later (a watcher) would stay lowered for good.
template <typename Work>
std::invoke_result_t<Work&> run_at_lower_priority(Work&& work, int nice = 10) {
  using Value = std::invoke_result_t<Work&>;
  std::exception_ptr fault;
  if constexpr (std::is_void_v<Value>) {
    std::thread([&] {
      lower_own_priority(nice);
      try {
        work();
      } catch (...) {
        fault = std::current_exception();
      }
    }).join();
    if (fault) std::rethrow_exception(fault);
  } else {
    std::optional<Value> value;
    std::thread([&] {
      lower_own_priority(nice);
      try {
        value.emplace(work());
      } catch (...) {
        fault = std::current_exception();
      }
    }).join();
    if (fault) std::rethrow_exception(fault);
    return std::move(*value);
  }
}

}  // namespace base
