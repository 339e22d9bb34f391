// Answers within a bound; see bounded_answer.h.
#include "mcp/bounded_answer.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace mcp {
namespace {

std::atomic<int> running_past_bound{0};

struct Pending {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<MethodResult> answer;
  bool abandoned = false;  // guarded by mutex: the caller stopped waiting
};

}  // namespace

int works_past_their_bound() { return running_past_bound.load(std::memory_order_acquire); }

std::optional<MethodResult> answer_by(std::function<MethodResult()> work, std::chrono::steady_clock::time_point until) {
  if (running_past_bound.load(std::memory_order_acquire) >= kMostWorkPastItsBound) return std::nullopt;
  auto pending = std::make_shared<Pending>();
  try {
    std::thread([pending, work = std::move(work)] {
      MethodResult answer = work();
      std::lock_guard lock(pending->mutex);
      if (pending->abandoned) running_past_bound.fetch_sub(1, std::memory_order_acq_rel);
      pending->answer = std::move(answer);
      pending->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;  // no thread to spare: the caller answers as for work past its bound
  }
  std::unique_lock lock(pending->mutex);
  if (pending->done.wait_until(lock, until, [&] { return pending->answer.has_value(); }))
    return std::move(pending->answer);
  pending->abandoned = true;
  running_past_bound.fetch_add(1, std::memory_order_acq_rel);
  return std::nullopt;
}

}  // namespace mcp
