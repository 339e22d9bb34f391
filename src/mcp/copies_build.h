// Whether the server's read ahead is building the navigation tools' copies
// of a stored graph (see warm_graph_copies): a restarted server with no
// kept copy file reads every node and edge for them, about a minute on a
// tree of ten million nodes. Tools that need the whole tables wait a
// moment for the build and otherwise say how long it has run, instead of
// holding their call for the rest of that minute.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mcp {

class CopiesBuild {
 public:
  using Clock = std::chrono::steady_clock;

  void begin();
  void end();
  // Waits at most `limit` for a build under way to end: true when none is
  // under way any more; false, with how long it has run so far, otherwise.
  bool wait_done(std::chrono::milliseconds limit, Clock::duration& running_for);

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool running_ = false;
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
