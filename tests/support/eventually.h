// Waiting in tests for something another thread or process does: the
// condition is polled until it holds or the bound passes, and checked once
// more at the end so a late success still counts.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(15),
                       std::chrono::milliseconds period = std::chrono::milliseconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(period);
  }
  return condition();
}

}  // namespace testing_support
