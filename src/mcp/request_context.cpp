// Request deadlines and children that die with them; see request_context.h.
#include "mcp/request_context.h"

#include <algorithm>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>

namespace mcp {

std::chrono::milliseconds RequestContext::remaining() const {
  if (deadline_ == Clock::time_point::max()) return std::chrono::milliseconds::max();
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

namespace {

// The process groups of the children requests are waiting for.
struct RunningChildren {
  std::mutex mutex;
  std::set<int> groups;
};

RunningChildren& running_children() {
  static RunningChildren* children = new RunningChildren;  // outlives every request thread
  return *children;
}

}  // namespace

base::Result<base::ProcessOutput> RequestContext::run_child(base::ProcessRequest request) const {
  auto left = remaining();
  if (abandoned() || left.count() == 0) return base::fail("request abandoned: {} not started", request.argv.empty() ? "" : request.argv[0]);
  const bool cut_to_deadline = left < request.timeout;
  request.timeout = std::min(request.timeout, left);
  int started = 0;
  auto outer = std::move(request.on_started);
  request.on_started = [this, &started, &outer](int pid) {
    started = pid;
    {
      std::lock_guard lock(running_children().mutex);
      running_children().groups.insert(pid);
    }
    {
      std::lock_guard lock(children_mutex_);
      children_.insert(pid);
      // Cancelled between the check above and the start: the child goes
      // at once, as if it had been running when the request was given up.
      if (abandoned() && Clock::now() < deadline_) ::kill(-pid, SIGKILL);
    }
    if (outer) outer(pid);
  };
  auto result = base::run_process(request);
  if (started != 0) {
    {
      std::lock_guard lock(children_mutex_);
      children_.erase(started);
    }
    std::lock_guard lock(running_children().mutex);
    running_children().groups.erase(started);
  }
  // A child cut for the request's deadline ends a moment before it (the
  // time left is counted in whole milliseconds): the request is over its
  // limit all the same, and is answered so, never now with a result and
  // now with the time-out.
  if (cut_to_deadline && result && result->timed_out) std::this_thread::sleep_until(deadline_);
  return result;
}

void RequestContext::abandon() {
  abandoned_.store(true, std::memory_order_release);
  // Given up at its deadline, the children's own time-outs (cut to that
  // deadline) end them and say so; given up before it (a client's
  // cancellation), nothing else would stop them until then.
  if (Clock::now() >= deadline_) return;
  // The group is still ours: run_child forgets it only after reaping the
  // child, under this lock.
  std::lock_guard lock(children_mutex_);
  for (int group : children_) ::kill(-group, SIGKILL);
}

void RequestContext::stop_all_children() {
  std::lock_guard lock(running_children().mutex);
  for (int group : running_children().groups) ::kill(-group, SIGKILL);
}

}  // namespace mcp
