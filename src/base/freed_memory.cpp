// Handing freed heap memory back to the system; see freed_memory.h.
#include "base/freed_memory.h"

#include <malloc.h>

#include <atomic>
#include <mutex>

namespace base {
namespace {

std::atomic<std::uint64_t> give_backs{0};

std::mutex& latest_thread_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::thread::id& latest_thread() {
  static auto* id = new std::thread::id;
  return *id;
}

}  // namespace

void give_back_freed_memory() {
  ::malloc_trim(0);
  {
    std::lock_guard lock(latest_thread_mutex());
    latest_thread() = std::this_thread::get_id();
  }
  give_backs.fetch_add(1, std::memory_order_release);
}

std::uint64_t freed_memory_give_backs() { return give_backs.load(std::memory_order_acquire); }

std::thread::id latest_give_back_thread() {
  std::lock_guard lock(latest_thread_mutex());
  return latest_thread();
}

}  // namespace base
