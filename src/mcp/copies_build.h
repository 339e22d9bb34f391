// Whether the server's read ahead is building the navigation tools' copies
// of a stored graph (see warm_graph_copies): a restarted server with no
// kept copy file reads every node and edge for them, about a minute on a
// tree of ten million nodes. Tools that need the whole tables wait a
// moment for the build and otherwise say how long it has run, instead of
// holding their call for the rest of that minute. A tool that needs only
// the first copy built (the node list) waits for that copy alone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace mcp {

class CopiesBuild {
 public:
  using Clock = std::chrono::steady_clock;

  // How long a call waits for what it needs of a build under way: long
  // enough for a small project's whole build, short enough that the call
  // still answers within about a second of its arrival.
  std::chrono::milliseconds call_wait{750};

  void begin();
  void end();
  // Waits at most `limit` for a build under way to end: true when none is
  // under way any more; false, with how long it has run so far, otherwise.
  bool wait_done(std::chrono::milliseconds limit, Clock::duration& running_for);
  // The same, also ending as soon as `ready` holds: it is asked first,
  // then each time a copy is put in place (never under this build's lock).
  bool wait_until_ready(std::chrono::milliseconds limit, const std::function<bool()>& ready,
                        Clock::duration& running_for);
  // Wakes the calls waiting on `ready`: a copy was put in place (its lock
  // let go, so that `ready` sees it).
  void copy_in_place();
  // How many calls wait now (tests wait for a call to be waiting).
  std::size_t waiting() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  bool running_ = false;
  std::size_t waiting_ = 0;
  std::uint64_t placed_ = 0;  // copies put in place so far
  Clock::time_point began_;
};

// Ends the build under way when it goes out of scope, however the build
// ends.
class CopiesBuildEnd {
 public:
  explicit CopiesBuildEnd(CopiesBuild& build) : build_(build) {}
  ~CopiesBuildEnd() { build_.end(); }
  CopiesBuildEnd(const CopiesBuildEnd&) = delete;
  CopiesBuildEnd& operator=(const CopiesBuildEnd&) = delete;

 private:
  CopiesBuild& build_;
};

}  // namespace mcp
