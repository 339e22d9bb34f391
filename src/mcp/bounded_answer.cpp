// Answers within a bound; see bounded_answer.h.
#include "mcp/bounded_answer.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace mcp {
namespace {

using Clock = std::chrono::steady_clock;

struct Pending {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<MethodResult> answer;  // guarded by mutex
  bool past_bound = false;             // guarded by mutex
  Clock::time_point finished{};        // guarded by mutex
};

std::atomic<int> running_past_bound{0};
// Works that ran past their bound, by call, until their answer is taken
// (or has waited too long). Locked before any Pending's mutex.
std::mutex late_mutex;
std::map<std::string, std::shared_ptr<Pending>> late;  // guarded by late_mutex

void forget_stale_answers(Clock::time_point now) {
  for (auto it = late.begin(); it != late.end();) {
    std::lock_guard lock(it->second->mutex);
    const bool stale = it->second->answer && now - it->second->finished > kLateAnswerKept;
    it = stale ? late.erase(it) : std::next(it);
  }
}

// Waits for `pending` until `until`; its answer, when it came.
std::optional<MethodResult> wait_for(Pending& pending, Clock::time_point until) {
  std::unique_lock lock(pending.mutex);
  if (!pending.done.wait_until(lock, until, [&] { return pending.answer.has_value(); })) return std::nullopt;
  return std::move(pending.answer);
}

}  // namespace

int works_past_their_bound() { return running_past_bound.load(std::memory_order_acquire); }

BoundedAnswer answer_by(const std::string& key, std::function<MethodResult()> work, Clock::time_point until) {
  std::unique_lock registry(late_mutex);
  forget_stale_answers(Clock::now());
  if (auto found = late.find(key); found != late.end()) {
    std::shared_ptr<Pending> earlier = found->second;
    registry.unlock();
    auto answer = wait_for(*earlier, until);
    if (answer) {
      std::lock_guard again(late_mutex);
      if (auto still = late.find(key); still != late.end() && still->second == earlier) late.erase(still);
    }
    return {std::move(answer), true};
  }
  if (running_past_bound.load(std::memory_order_acquire) >= kMostWorkPastItsBound) return {};
  registry.unlock();
  auto pending = std::make_shared<Pending>();
  try {
    std::thread([pending, work = std::move(work)] {
      MethodResult answer = work();
      std::lock_guard lock(pending->mutex);
      if (pending->past_bound) running_past_bound.fetch_sub(1, std::memory_order_acq_rel);
      pending->answer = std::move(answer);
      pending->finished = Clock::now();
      pending->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return {};  // no thread to spare: answered as when no work may start
  }
  if (auto answer = wait_for(*pending, until)) return {std::move(answer), true};
  registry.lock();
  std::lock_guard lock(pending->mutex);
  if (pending->answer) return {std::move(pending->answer), true};  // came in between
  pending->past_bound = true;
  running_past_bound.fetch_add(1, std::memory_order_acq_rel);
  late[key] = pending;
  return {std::nullopt, true};
}

}  // namespace mcp
