// A member of the server state that a subsystem above the MCP core owns
// and fills at start-up, held without the MCP core knowing its type (the
// deliberation engine, for instance). Whoever reads it names the type;
// a slot that is empty or holds another type reads as null.
//
// Thread-safe; usually filled once before serving starts.
#pragma once

#include <any>
#include <memory>
#include <mutex>

namespace mcp {

class ServerSlot {
 public:
  template <typename T>
  void hold(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  template <typename T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    if (const auto* held = std::any_cast<std::shared_ptr<T>>(&value_)) return *held;
    return nullptr;
  }
  bool empty() const {
    std::lock_guard lock(mutex_);
    return !value_.has_value();
  }

 private:
  mutable std::mutex mutex_;
  std::any value_;
};

}  // namespace mcp
