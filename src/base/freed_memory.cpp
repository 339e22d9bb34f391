// Handing freed heap memory back to the system; see freed_memory.h.
#include "base/freed_memory.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace base {
namespace {

// The moment between an ask and its give-back: long enough for the calls
// in flight to let go of the copy a patch replaced (and for the next asks
// of a burst to join), short enough that the free space never stands for
// long. During an edit burst on the Linux tree the list and call graph are
// patched every few seconds; the free space left by those patches built up
// to a gigabyte of resident memory between whole rebuilds.
constexpr std::chrono::seconds kGiveBackDelay{2};

std::atomic<std::uint64_t> give_backs{0};

std::mutex& latest_thread_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::thread::id& latest_thread() {
  static auto* id = new std::thread::id;
  return *id;
}

// The one thread that serves the deferred asks, started at the first. Its
// state is never destroyed: the thread outlives static destruction at exit.
class DeferredGiveBack {
 public:
  static DeferredGiveBack& instance() {
    static auto* served = new DeferredGiveBack;
    return *served;
  }

  void ask() {
    {
      std::lock_guard lock(mutex_);
      if (pending_) return;
      pending_ = true;
      if (!started_) {
        started_ = true;
        std::thread([this] { serve(); }).detach();
      }
    }
    wake_.notify_one();
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return pending_; });
      const auto due = std::chrono::steady_clock::now() + kGiveBackDelay;
      wake_.wait_until(lock, due, [] { return false; });
      // Asks from now on come after what this walk gives back: a pending
      // one of their own.
      pending_ = false;
      lock.unlock();
      give_back_freed_memory();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool started_ = false;
};

// Blocks of this size and over are mapped from the system on their own and
// unmapped when freed. glibc's default threshold starts at 128 KiB but rises
// to the size of each mapped block freed, up to 32 MiB: after the first
// large copies of the graph are let go of, every block under 32 MiB (the
// growing arrays of a patch, of an answer, of a call graph's rows) comes
// from the arenas and stays resident there once freed. On the Linux tree
// during an edit burst that free space stood 0.6-0.8 GB above what the
// server held, between give-backs; with the threshold fixed here it stood
// about 0.2 GB above, and the start-up index took no longer. Set, the
// threshold no longer moves, nor does the arenas' trim threshold, which
// rose with it: a freed top of an arena goes back at once.
constexpr int kMappedBlockBytes = 1 << 20;

}  // namespace

void settle_allocator() { ::mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes); }

void give_back_freed_memory() {
  ::malloc_trim(0);
  {
    std::lock_guard lock(latest_thread_mutex());
    latest_thread() = std::this_thread::get_id();
  }
  give_backs.fetch_add(1, std::memory_order_release);
}

void give_back_freed_memory_soon() { DeferredGiveBack::instance().ask(); }

std::uint64_t freed_memory_give_backs() { return give_backs.load(std::memory_order_acquire); }

std::thread::id latest_give_back_thread() {
  std::lock_guard lock(latest_thread_mutex());
  return latest_thread();
}

}  // namespace base
