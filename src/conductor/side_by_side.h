// Two pieces of blocking work at once: the gate's two sides (git runs,
// graph copies, indexes, the stores' closing) each run on a thread of
// their own beside the caller's.
#pragma once

#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace conductor {

// Runs `first` on a thread of its own beside `second` on this one, and
// returns once both are done; without a thread to spare, one after the
// other.
template <typename First, typename Second>
void side_by_side(First&& first, Second&& second) {
  std::optional<std::thread> helper;
  try {
    helper.emplace(std::forward<First>(first));
  } catch (const std::system_error&) {
    first();
  }
  second();
  if (helper) helper->join();
}

}  // namespace conductor
