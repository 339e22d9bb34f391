// The watch loop: keeps one project's graph in step with its source tree
// for as long as it runs (`cvn watch`, and the MCP server when watching).
//
// Start-up, in order: the ignore patterns (configuration, then the
// project's ignore file); the structure cache, loaded or scanned; the files
// the caller found changed while nothing watched
// (WatchInputs::changes_at_start) are queued, ahead of everything else.
// Then the linker of the workers' files' own calls, 2 to 8 file workers
// (each event goes straight to its path's worker: event_router.h) and the
// cache flush task start, and take those files in
// while the rest of the start runs: the recursive inotify watcher (its
// handler queues events from here on) and what the caller's early watch saw
// until then; entries marked indexed that the graph does not hold are
// unmarked (but for the files handed over or noticed); the first pass,
// which queues every file the cache says needs indexing and a removal for
// every file the graph or the cache still lists that is gone from disk.
// The idle task starts last. The cache flush task saves the structure
// cache every flush period when it has unsaved changes (a period of 0 is
// taken as 100 ms). The reads of the idle task and the linker, and the
// cache saves, give way to the file jobs in flight (jobs_in_flight.h),
// 500 ms at most each time.
//
// Each task is a thread; their blocking queue receives and stop-aware
// sleeps stand in for awaited operations. `stop` ends the loop in order:
// the watcher first (no new events), then the workers once they have
// applied every queued event, then the linker (what it was
// handed and has not linked stays due), the idle and flush tasks;
// the structure cache is saved last.
//
// Threads: `start` and `stop` from one controlling thread. The Backend and
// the structure cache are shared with the tasks and synchronise
// themselves; the caller may share the cache with its own readers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "backend/backend.h"
#include "backend/watch_config.h"
#include "base/error.h"
#include "datalog/reads_give_way.h"
#include "index/structure_cache.h"
#include "index/watch/changes_at_start.h"
#include "index/watch/early_watch.h"
#include "index/watch/edits_pause_hold.h"
#include "index/watch/file_event.h"
#include "index/watch/file_workers.h"
#include "index/watch/fs_event_handler.h"
#include "index/watch/idle_work.h"
#include "index/watch/inotify_watcher.h"
#include "index/watch/jobs_in_flight.h"
#include "index/watch/stop_signal.h"

namespace watcher {

struct WatchInputs {
  backend::WatchConfig config;
  std::shared_ptr<const backend::Backend> backend;
  // The caller's cache (the MCP server's tools share it); built here when
  // empty.
  std::shared_ptr<indexing::StructureCache> cache;
  BulkIndexGate* gate = nullptr;
  IdleTiming idle_timing{};
  // Files the start-up found changed while nothing watched: queued before
  // the first pass, and told as each is taken in.
  std::shared_ptr<ChangesAtStart> changes_at_start;
  // What the start-up's own watch saw before this loop's was up (the
  // server's change check runs first): taken in ahead of the first pass.
  std::shared_ptr<EarlyWatch> early_watch;
  // Overrides the processor-based worker count (still held to 2..8).
  std::optional<unsigned> processors;
};

class WatchLoop {
 public:
  // Fails when the root is not a folder, the cache cannot be loaded or
  // scanned, or the root cannot be watched; nothing runs then.
  static base::Result<std::unique_ptr<WatchLoop>> start(WatchInputs inputs);
  ~WatchLoop();
  WatchLoop(const WatchLoop&) = delete;
  WatchLoop& operator=(const WatchLoop&) = delete;

  // Applies the queued work, ends every task and saves the cache; the
  // cache save's error, if any. Later calls do nothing.
  base::Status stop();

  indexing::StructureCache& cache() { return *cache_; }
  // True once the project folder itself is gone (removed or renamed while
  // the loop ran): the loop has said so once in the log and writes
  // nothing for the project any more, so the folder is never made again.
  // Its owner stops it (`cvn watch` ends).
  bool root_gone() const { return root_gone_.load(std::memory_order_acquire); }
  std::size_t worker_total() const { return events_.workers(); }

 private:
  explicit WatchLoop(WatchInputs inputs);
  // The patterns, the structure cache and the files handed over; then,
  // once the file tasks run, the watcher and the first pass.
  base::Status prepare();
  // The graph's file list (seconds on a large tree), read while the file
  // tasks take the handed files in: files stored under an older path form
  // are dropped, and cache entries the graph does not hold are unmarked.
  void take_graph_files();
  // The handler and the recursive watcher, then what the early watch saw.
  base::Status watch_tree();
  void replay_early_notifications();
  // Queues every file the cache says needs indexing, then the removals of
  // files gone from disk.
  void first_pass();
  // Queues what needs indexing and the removals of vanished files; the
  // number of candidates examined and of files queued.
  std::pair<std::uint64_t, std::uint64_t> queue_outdated_files();
  void queue_vanished_files(const std::vector<std::string>& graph_paths);
  // The files handed over by the start-up's change detection, ahead of
  // every other event.
  void queue_changes_at_start();
  void queue_removals_below(const std::string& folder_key);
  // An ignore file changed: the rules are read again, the files they now
  // leave out are removed and those they now take in are queued.
  void reload_ignore_rules();
  // The linker, the workers and the flush task.
  void start_file_tasks();
  // Last: it waits for a quiet queue, which the first pass must have
  // filled by then, before it links and records the index state.
  void start_idle_task();
  // Background work calls it inside its reads: waits while file jobs are
  // in flight (jobs_in_flight.h), a bounded time, and not at all for a
  // while after a wait that ran out.
  void give_way_to_jobs();
  // Background work calls it again and again inside its reads and between
  // its steps (datalog::pause_inside_read): waits while an edit is under
  // way, a bounded time, and not at all for a while after a wait that ran
  // out. One atomic load while none is.
  void pause_for_edit();
  // The cache flush task calls it before each save: waits, a bounded time,
  // until the edits have paused (or the loop stops).
  void hold_save_until_edits_pause();
  // The flush task's save: the structure cache, unless the project folder
  // is gone (seen at two checks in a row, so a folder renamed over by a
  // tool's atomic swap is not taken for removed).
  base::Status save_unless_root_gone();

  WatchInputs inputs_;
  std::filesystem::path root_;  // absolute
  IgnorePatterns patterns_;
  // The graph's files when the loop started, for the first pass.
  std::vector<std::string> in_graph_at_start_;
  // The changed files handed over, until the graph's list is read.
  std::vector<std::string> handed_keys_;
  std::shared_ptr<indexing::StructureCache> cache_;
  indexing::GitignoreSet gitignores_;
  JobsInFlight jobs_in_flight_;
  // Made with the loop: the files handed over are sent before the workers
  // start, and wait in their queues.
  EventRouter events_;
  std::atomic<std::uint32_t> jobs_done_{0};
  // What the workers hold of files' rows waiting for the writer.
  HeldRowsBudget held_rows_;
  // Steady-clock ticks until which give_way_to_jobs returns at once.
  std::atomic<std::chrono::steady_clock::rep> free_until_{0};
  const datalog::GiveWay give_way_{[this] { give_way_to_jobs(); }};
  // Steady-clock ticks until which pause_for_edit returns at once.
  std::atomic<std::chrono::steady_clock::rep> pause_free_until_{0};
  const datalog::GiveWay pause_{[this] { pause_for_edit(); }};
  StopSignal task_stop_;
  SaveRequest save_request_;
  std::unique_ptr<FsEventHandler> handler_;
  std::unique_ptr<InotifyWatcher> watcher_;
  std::vector<std::thread> workers_;
  std::thread idle_;
  std::thread flusher_;
  OwedLinks owed_links_;
  LinkedWithFiles linked_with_files_;
  std::thread linker_;
  // The own-call linker's runs wait for a burst of edits to end, before
  // each run and between its groups (the linker's thread alone uses it).
  EditsPauseHold links_hold_{jobs_in_flight_, task_stop_};
  bool stopped_ = false;
  bool root_missing_once_ = false;  // the flush task's alone
  std::atomic<bool> root_gone_{false};
};

// Runs the loop until `stop` is raised, then stops it.
base::Status index_project(WatchInputs inputs, StopSignal& stop);

}  // namespace watcher
