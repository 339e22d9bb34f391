// The routing of file events to the workers; see event_router.h.
#include "index/watch/event_router.h"

#include <algorithm>
#include <filesystem>

#include "base/edit_trace.h"
#include "index/content_digest.h"
#include "index/watch/jobs_held_for_a_test.h"

namespace watcher {

namespace fs = std::filesystem;

std::size_t worker_count(unsigned processors) {
  if (processors == 0) return 4;
  return std::clamp<std::size_t>(processors, 2, 8);
}

std::size_t worker_for_path(std::string_view path, std::size_t workers) {
  std::string joined;
  for (const auto& part : fs::path(std::string(path)).lexically_normal()) {
    if (part.empty() || part == ".") continue;
    joined += part.string();
    joined += '/';
  }
  return workers == 0 ? 0 : indexing::bytes_digest(joined) % workers;
}

EventRouter::EventRouter(std::size_t workers, BulkIndexGate* gate, JobsInFlight* in_flight)
    : gate_(gate), in_flight_(in_flight) {
  for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) jobs_.push_back(std::make_unique<JobQueue>());
}

bool EventRouter::send(FileEvent event) {
  if (closed_.load(std::memory_order_acquire)) return false;
  if (gate_ && gate_->paused.load(std::memory_order_acquire)) {
    std::lock_guard lock(gate_->deferred_mutex);
    gate_->deferred.insert(std::move(event.path));
    return true;
  }
  JobQueue& queue = *jobs_[worker_for_path(event.path, jobs_.size())];
  event.dispatched = edit_trace::now_if_enabled();
  note_routed_for_a_test(event.path);
  if (in_flight_ != nullptr) in_flight_->queued();
  // An event merged into its path's queued job is done with: that job
  // counts in flight for both.
  bool merged = false;
  const bool sent = queue.send(std::move(event), &merged);
  if ((!sent || merged) && in_flight_ != nullptr) in_flight_->finished();
  return sent;
}

void EventRouter::close() {
  closed_.store(true, std::memory_order_release);
  for (const auto& queue : jobs_) queue->close();
}

bool EventRouter::empty() const {
  return std::ranges::all_of(jobs_, [](const auto& queue) { return queue->empty(); });
}

std::size_t EventRouter::size() const {
  std::size_t waiting = 0;
  for (const auto& queue : jobs_) waiting += queue->size();
  return waiting;
}

}  // namespace watcher
