// What a method run knows about its own request: the deadline after which
// the transport abandons it, and whether that has happened.
//
// Abandoned work cannot be stopped from outside a thread, so the context
// is how it learns to stop: child processes started through `run_child`
// never outlive the deadline (their whole process group is killed when
// it passes) nor an abandonment (a client's cancellation kills them at
// once), and long loops may check `abandoned()`. Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>

#include "base/error.h"
#include "base/process.h"

namespace mcp {

class RequestContext {
 public:
  using Clock = std::chrono::steady_clock;

  // `connection` tells the client connections of one server apart (0: a
  // request of no connection), for answers that refer to an earlier one of
  // the same client, such as the "#2" of a memory listing.
  explicit RequestContext(Clock::time_point deadline, std::uint64_t connection = 0)
      : deadline_(deadline), connection_(connection) {}
  // A context without a limit, for callers outside a request.
  static RequestContext unlimited() { return RequestContext(Clock::time_point::max()); }

  Clock::time_point deadline() const { return deadline_; }
  std::uint64_t connection() const { return connection_; }
  std::chrono::milliseconds remaining() const;
  bool abandoned() const { return abandoned_.load(std::memory_order_acquire); }
  // Marks the request given up. Given up before its deadline (a client's
  // cancellation), it also kills the process groups of the children it is
  // still waiting for, so a cancelled grep or build stops now; at the
  // deadline their own time-outs end them and say so.
  void abandon();

  // `base::run_process` with its time-out cut down to what is left of the
  // request, so the child and its process group are killed no later than
  // the moment the request is abandoned. An abandoned request starts no
  // child at all.
  base::Result<base::ProcessOutput> run_child(base::ProcessRequest request) const;

  // Kills the process group of every child `run_child` is still waiting
  // for, in any request: the server's last step before it exits, so no
  // child of a request cut short by the shutdown outlives the server.
  static void stop_all_children();

 private:
  Clock::time_point deadline_;
  std::uint64_t connection_;
  std::atomic<bool> abandoned_{false};
  mutable std::mutex children_mutex_;
  mutable std::set<int> children_;  // process groups of this request's running children
};

}  // namespace mcp
