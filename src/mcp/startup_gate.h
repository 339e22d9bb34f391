// The gate between the start-up's background work (the automatic index
// run, the watcher's start and the structure cache load) and the tool
// calls that need its result. The protocol is answered while that work
// runs; a tool call waits at the gate until the work is done, so its answer
// is always made over the complete graph.
//
// Open when built: a server that runs no start-up work never waits.
// Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mcp {

class StartupGate {
 public:
  using Clock = std::chrono::steady_clock;

  // The start-up work begins: callers wait from now on.
  void close();
  // The work is done (also when it failed: the graph is as good as it gets).
  void open();

  bool is_open() const;
  // Waits until the gate opens or the deadline passes; true when open.
  bool wait_until(Clock::time_point deadline) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool open_ = true;
};

}  // namespace mcp
