// Marks a build that reads every CALLS edge for as long as it lives: the
// callers and callees answer from the store meanwhile rather than wait for
// it. The whole build and the rebase of patched copies both set it; any
// build or patch of the call graph sets a flag of its own with it.
#pragma once

#include <atomic>
#include <mutex>

namespace mcp {

class WholeCallGraphBuild {
 public:
  explicit WholeCallGraphBuild(std::atomic<bool>& flag) : flag_(flag) { flag_.store(true); }
  // The same, for a build that reads every edge or the whole list: a read
  // of every edge under way for the listing tables (held under
  // `edges_read` until its tables are placed) ends first, and one about to
  // begin sees the flag and waits for this build. Side by side the two held both reads' rows at
  // once: 1.8 GB more for seconds on the Linux tree during an edit burst.
  WholeCallGraphBuild(std::atomic<bool>& flag, std::mutex& edges_read) : WholeCallGraphBuild(flag) {
    const std::lock_guard read_ended(edges_read);
  }
  ~WholeCallGraphBuild() { flag_.store(false); }
  WholeCallGraphBuild(const WholeCallGraphBuild&) = delete;
  WholeCallGraphBuild& operator=(const WholeCallGraphBuild&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace mcp
