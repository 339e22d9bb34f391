// The dispatch watcher of `cvn watch`: one pass after another, it settles
// dispatched sub-plans whose agent has ended (from the exit file beside the
// log, else "stranded" when the process is gone), rewrites the project
// state file and queues a notification for every failure.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace plan {

// One pass; true when any sub-plan was dispatched (the activity flag).
bool dispatch_watcher_pass(const std::filesystem::path& root);

// Passes on a thread named "dispatch-watcher", 2 s apart while anything is
// dispatched, else 5 s, until stopped. Stopping waits for the pass in
// progress, so the command ends with no write of the watcher cut short and
// no thread of it running while the process exits. A thread that cannot
// start is ignored: the command goes on without the watcher.
class DispatchWatcher {
 public:
  explicit DispatchWatcher(std::filesystem::path root);
  ~DispatchWatcher();  // stops and joins
  DispatchWatcher(const DispatchWatcher&) = delete;
  DispatchWatcher& operator=(const DispatchWatcher&) = delete;

  void stop();

 private:
  void loop();

  std::filesystem::path root_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace plan
