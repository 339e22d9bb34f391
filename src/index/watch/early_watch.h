// Notifications of a project's tree from the moment a server opens its
// stored graph until its watch loop watches the tree itself.
//
// The loop starts only once the start-up has checked the tree against the
// last index state (seconds on a large tree, up to half a minute on the
// Linux sources with a cold page cache), and its own watch comes after the
// graph's file list is read. A file written meanwhile, behind the check's
// walk, was seen only by the loop's first pass over the tree, which
// reached it seconds later again: an edit made right after a start stayed
// out of every lookup for 16 s on the Linux sources. What this watch saw
// is handed to the loop once its own watch is up (WatchInputs::
// early_watch), and taken in ahead of the first pass. A file notified here
// and by the loop too is taken in once; the second job finds it unchanged.
//
// Only folders the loop would watch are watched (the same patterns and
// ignore files); what passes for a file is the loop's handler's to decide
// on replay, with the rules as they are then.
//
// While the change check reads every file (the longest part of it), what
// is seen may be passed on as well (`forward`), so that a file written
// then is taken in before the check ends (early_take_in.h). The replay
// still holds everything: it stays the road that misses nothing.
//
// Threads: `start`, `forward`, `stop_forwarding` and `stop` from any one
// thread; notifications are recorded (and passed on) on the watcher's own
// thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/error.h"
#include "index/walk_filters.h"
#include "index/watch/event_router.h"
#include "index/watch/file_event.h"
#include "index/watch/inotify_watcher.h"

namespace watcher {

class FsEventHandler;

class EarlyWatch {
 public:
  // Fails when the tree cannot be watched (the loop's own watch then
  // fails the same way later, and says so).
  static base::Result<std::unique_ptr<EarlyWatch>> start(const std::filesystem::path& root,
                                                         const indexing::IgnorePatterns& configured_patterns);
  ~EarlyWatch();
  EarlyWatch(const EarlyWatch&) = delete;
  EarlyWatch& operator=(const EarlyWatch&) = delete;

  // What was noticed, in order, once. The watch ends here. Past
  // kMostKept notifications (a branch switch during the check) only an
  // Overflow is kept: the loop's first pass compares every file anyway.
  std::vector<FsNotification> stop();

  static constexpr std::size_t kMostKept = 100000;

  // Each file event the watch saw so far, then each as it comes, judged by
  // the rules read at the start, until `stop_forwarding` or until `to`
  // returns false. A change those rules cannot stand for (an ignore file,
  // a folder removed or moved away, an overflow) ends it: `to` is then
  // told once with nothing, and what it was given may be incomplete, which
  // the replay makes good.
  using Forward = std::function<bool(std::optional<FileEvent>)>;
  void forward(Forward to);
  void stop_forwarding();

 private:
  EarlyWatch() = default;
  void record(const FsNotification& notification);
  // Under mutex_, forward_ set.
  void pass_on(const FsNotification& notification);

  std::mutex mutex_;
  std::vector<FsNotification> seen_;
  bool overflowed_ = false;
  bool stopped_ = false;
  Forward forward_;
  // The rules of the start, which chose the folders watched.
  std::shared_ptr<const FsEventHandler> filter_;
  std::shared_ptr<EventRouter> filter_queue_;
  // Declared last: destroyed (its thread joined) before what it records into.
  std::unique_ptr<InotifyWatcher> watcher_;
};

}  // namespace watcher
