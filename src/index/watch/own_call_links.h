// The cross-file calls of the files the workers wrote, linked on a thread
// of their own. A worker hands over the files it wrote once its queue is
// empty and takes its next job at once: linking a file's calls reads the
// candidate targets of every name it calls and the includes of their
// files, which on a large tree with a cold page cache takes seconds, and an
// edit routed to a worker busy with that waited for all of it (the Linux
// tree under load: edits waited up to 5 s, p99 1.6 s).
//
// Files handed over while a run goes on are linked together by the next
// run, after their writes have committed (a worker hands them over only
// then). Once the loop stops, a run ends between its groups and what is
// handed over is left: those callers stay due for the idle relinking or the
// next start, as every unfinished link does.
//
// Threads: `link_owed_calls` on the thread that links; the queue's members
// from any thread.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "backend/cross_file_calls.h"
#include "base/error.h"
#include "index/watch/blocking_queue.h"
#include "index/watch/stop_signal.h"

namespace watcher {

using OwedLinks = BlockingQueue<std::set<std::string>>;

// What the linking of files just written made since the idle task last
// said what was linked: on a first pass most calls across files are
// linked that way, and the idle run's own count alone said 0 for a tree
// whose every call was linked. Any thread.
class LinkedWithFiles {
 public:
  void add(const backend::CallLinkCounts& counts);
  // The sum since the last take, starting over.
  backend::CallLinkCounts take();

 private:
  std::mutex mutex_;
  backend::CallLinkCounts counts_;
};

// Links the files' calls; asks `stop_requested` between groups.
using LinkFiles =
    std::function<base::Status(const std::set<std::string>& files, const std::function<bool()>& stop_requested)>;

// Runs until `owed` is closed and empty: each run links every file handed
// over since the last one began. `before_run`, when given, is called once
// files are owed and before the run takes them (it may wait, a bounded
// time: files handed over meanwhile join the run).
void link_owed_calls(OwedLinks& owed, const LinkFiles& link, const StopSignal& stop,
                     const std::function<void()>& before_run = {});

}  // namespace watcher
