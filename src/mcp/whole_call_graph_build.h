// Marks a build that reads every CALLS edge for as long as it lives: the
// callers and callees answer from the store meanwhile rather than wait for
// it. The whole build and the rebase of patched copies both set it; any
// build or patch of the call graph sets a flag of its own with it.
#pragma once

#include <atomic>

namespace mcp {

class WholeCallGraphBuild {
 public:
  explicit WholeCallGraphBuild(std::atomic<bool>& flag) : flag_(flag) { flag_.store(true); }
  ~WholeCallGraphBuild() { flag_.store(false); }
  WholeCallGraphBuild(const WholeCallGraphBuild&) = delete;
  WholeCallGraphBuild& operator=(const WholeCallGraphBuild&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace mcp
