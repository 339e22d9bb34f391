// The watch loop; see watch_loop.h.
#include "index/watch/watch_loop.h"

#include <pthread.h>
#include <spdlog/spdlog.h>

#include <exception>
#include <set>
#include <string>
#include <utility>

#include "backend/cross_file_calls.h"
#include "backend/graph_location.h"
#include "base/added_test_time.h"
#include "base/edit_trace.h"
#include "base/text.h"
#include "datalog/reads_give_way.h"
#include "index/directory_scan.h"
#include "index/ignore_patterns.h"
#include "index/index_state.h"
#include "index/index_pool.h"
#include "index/watch/cache_flush_task.h"
#include "store/datalog_store.h"

namespace watcher {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kDefaultFlushMs = 100;
// The longest the relinking waits for the file jobs in flight before each
// of its reads. An edit's job is in
// flight for tens of ms; only a burst keeps the workers busy for longer,
// and that slows the background work down instead of holding it.
constexpr auto kGiveWayAtMost = std::chrono::milliseconds(500);
// The structure cache's save waits until the edits have paused this long
// (no file job in flight or queued), and at most kSaveHeldAtMost: a large
// tree's save writes and flushes tens of MB (69 MB, about a second, on the
// Linux sources), and an edit that came during it read its cold pages of
// the store behind that flush (it ran beside 14 of the 40 slowest edits of
// eight runs of a hundred edits on the whole tree, one every 50-100 ms,
// though it waited for a moment with no job in flight before it began).
// What it holds back is only the next start's check of what changed: a
// kill meanwhile costs that check a few more files to read again.
constexpr auto kSaveAfterPause = std::chrono::seconds(1);
constexpr auto kSaveHeldAtMost = std::chrono::seconds(30);
// After a wait that ran out, the background work runs this long without
// giving way: its reads give way before each statement, and would
// otherwise go one statement per wait while a burst lasts.
constexpr auto kRunFreeAfterWait = std::chrono::milliseconds(500);
// The longest one pause inside the background work waits for the edit
// under way (its read, parse and write: tens of ms at the tail on the
// Linux tree), and how long it then runs without pausing. A pause holds
// the snapshot of the read it is in; edits that never stop still leave the
// work more than half the time.
constexpr auto kPauseAtMost = std::chrono::milliseconds(150);
constexpr auto kRunFreeAfterPause = std::chrono::milliseconds(200);

bool is_gone(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::not_found;
}

// A task's body, with an escaped exception logged instead of ending the
// process. The thread bears the task's name (its first 15 letters, as the
// system keeps them), so that top and perf tell the tasks apart.
//
// (The background tasks were once run at a lower priority: no gain showed
// on the Linux tree, and a task that holds the store's writer or the
// structure cache's lock while the scheduler passes it over holds up the
// edit that waits for it.)
template <typename Body>
std::thread task_thread(const char* what, Body body) {
  return std::thread([what, body = std::move(body)]() mutable {
    edit_trace::label_thread(what);
    pthread_setname_np(pthread_self(), std::string(what).substr(0, 15).c_str());
    try {
      body();
    } catch (const std::exception& error) {
      spdlog::error("{} panicked: {}", what, error.what());
    } catch (...) {
      spdlog::error("{} panicked: {}", what, "unknown failure");
    }
  });
}

}  // namespace

WatchLoop::WatchLoop(WatchInputs inputs)
    : inputs_(std::move(inputs)),
      root_(fs::absolute(inputs_.config.root).lexically_normal()),
      events_(worker_count(inputs_.processors.value_or(static_cast<unsigned>(indexing::available_cpus()))),
              inputs_.gate, &jobs_in_flight_) {}

WatchLoop::~WatchLoop() { (void)stop(); }

base::Result<std::unique_ptr<WatchLoop>> WatchLoop::start(WatchInputs inputs) {
  std::unique_ptr<WatchLoop> loop(new WatchLoop(std::move(inputs)));
  if (auto prepared = loop->prepare(); !prepared) {
    loop->stopped_ = true;
    return std::unexpected(prepared.error());
  }
  // The file tasks start before the tree is watched and walked (on a large
  // tree, seconds of reading every file's stamp and digest), so that the
  // files handed over at the start are taken in meanwhile.
  loop->start_file_tasks();
  // The store's upper pages an edit's reads go down first, kept from now
  // on rather than from the first edit, whose reads the first walk's own
  // would otherwise be beside.
  if (auto* store = loop->inputs_.backend->embedded_store()) store->keep_edit_pages_resident();
  // Watched before the graph's file list is read (seconds on a large
  // tree): an edit made meanwhile, or seen by the start-up's own watch, is
  // taken in at once rather than after the list and the first pass.
  if (auto watching = loop->watch_tree(); !watching) {
    (void)loop->stop();
    return std::unexpected(watching.error());
  }
  loop->take_graph_files();
  loop->first_pass();
  loop->start_idle_task();
  return loop;
}

base::Status WatchLoop::prepare() {
  // Paths are keyed relative to the root, so the root must be a folder.
  std::error_code ec;
  if (!fs::is_directory(fs::status(root_, ec))) return base::fail("cannot watch {}: not a directory", root_.string());
  patterns_ = indexing::load_ignore_patterns(root_, inputs_.config.ignore_patterns);
  cache_ = inputs_.cache ? inputs_.cache
                         : std::make_shared<indexing::StructureCache>(root_, inputs_.config.ignore_patterns);
  if (auto loaded = cache_->load_or_scan_structure(); !loaded) return loaded;
  spdlog::info("Structure cache ready ({} files)", cache_->file_count());
  queue_changes_at_start();
  return {};
}

void WatchLoop::take_graph_files() {
  auto graph_paths = inputs_.backend->file_paths();
  std::vector<std::string>& in_graph = in_graph_at_start_;
  for (const auto& path : graph_paths ? *graph_paths : std::vector<std::string>{}) {
    // A file stored under an older spelling (root-joined, bare relative)
    // would stay beside its re-indexed copy: drop it, and let the cache
    // see the file as missing from the graph so it is indexed again.
    if (!path.starts_with("./") && cache_->key_of(path).starts_with("./")) {
      if (auto dropped = inputs_.backend->delete_file(path); !dropped)
        spdlog::warn("Failed to delete data for {}: {}", path, dropped.error().message());
      continue;
    }
    in_graph.push_back(path);
  }
  // The files handed over are the workers' already, and one written since
  // the list was read is not missing.
  std::set<std::string> kept(in_graph.begin(), in_graph.end());
  kept.insert(handed_keys_.begin(), handed_keys_.end());
  handed_keys_ = {};
  std::size_t unmarked = cache_->unmark_missing_from_graph(kept);
  if (unmarked > 0) spdlog::info("Found {} files in cache not in graph, will re-index", unmarked);
}

base::Status WatchLoop::watch_tree() {
  gitignores_ = indexing::collect_gitignores(root_, patterns_);
  handler_ = std::make_unique<FsEventHandler>(
      root_, patterns_, gitignores_, events_, [this](const std::string& folder) { queue_removals_below(folder); },
      [this] {
        // Notifications were lost: look at the whole tree again.
        queue_outdated_files();
        queue_vanished_files({});
      },
      [this] { reload_ignore_rules(); });
  auto watcher = InotifyWatcher::start(
      root_, [this](const fs::path& folder) { return handler_->watches_folder(folder); },
      [this](const FsNotification& notification) { (*handler_)(notification); });
  if (!watcher) return std::unexpected(watcher.error());
  watcher_ = std::move(*watcher);
  spdlog::info("Watching {} for changes...", root_.string());
  replay_early_notifications();
  return {};
}

void WatchLoop::replay_early_notifications() {
  if (!inputs_.early_watch) return;
  // Everything from here on the loop's own watch sees too; what the early
  // watch saw before is judged by this loop's rules, as its own would be.
  std::vector<FsNotification> seen = inputs_.early_watch->stop();
  inputs_.early_watch.reset();
  std::size_t files = 0;
  for (const FsNotification& notification : seen) {
    // The first pass compares every file with the cache anyway.
    if (notification.kind == FsEventKind::Overflow) continue;
    // The rules were read after such a change, and an ignore file's change
    // seen by the loop's own watch reloads them on the watcher's thread,
    // the only one that may.
    if (handler_->is_ignore_file(notification.path)) continue;
    if (!notification.is_dir)
      if (auto key = handler_->accepted_file(notification.path, false)) {
        // Written by the workers from now on, maybe before the graph's
        // list is read: not missing from the graph.
        handed_keys_.push_back(*key);
        ++files;
      }
    (*handler_)(notification);
  }
  if (files > 0) spdlog::info("Queued {} files written since the start-up began, before the watch", files);
}

void WatchLoop::first_pass() {
  spdlog::info("Checking for files that need indexing...");
  // Tests stand for a large tree's pass (a walk and a look at every file:
  // seconds on the Linux sources) with this many milliseconds more.
  base::stand_for_slow_step("CVN_SLOW_FIRST_PASS_MS");
  auto [examined, queued] = queue_outdated_files();
  queue_vanished_files(in_graph_at_start_);
  in_graph_at_start_ = {};
  if (queued > 0)
    spdlog::info("Queued {}/{} files for indexing ({} already up-to-date)", queued, examined, examined - queued);
  else
    spdlog::info("All {} files already indexed, watching for changes...", examined);
}

std::pair<std::uint64_t, std::uint64_t> WatchLoop::queue_outdated_files() {
  std::uint64_t examined = 0;
  std::uint64_t queued = 0;
  std::vector<fs::path> candidates;
  indexing::ScanResult scan = indexing::scan_tree(root_, indexing::WalkOptions{.patterns = patterns_});
  for (auto& walked : scan.walked) candidates.push_back(std::move(walked.disk_path));
  for (const auto& path : candidates) {
    auto key = handler_->accepted_file(path, /*is_dir=*/false);
    if (!key) continue;
    ++examined;
    // A file handed over at the start and not taken in yet is queued
    // already: a second job would parse and write it again (on a branch
    // switch, most of the files handed over), and hold back the rest.
    if (inputs_.changes_at_start && inputs_.changes_at_start->is_left(*key)) continue;
    if (!cache_->needs_reindex(path)) continue;
    events_.send(FileEvent{.kind = EventKind::Create, .path = *key});
    ++queued;
  }
  return {examined, queued};
}

void WatchLoop::queue_changes_at_start() {
  if (!inputs_.changes_at_start) return;
  auto handed = inputs_.changes_at_start->take_handed();
  handed_keys_ = handed.changed;
  for (auto& key : handed.changed) events_.send(FileEvent{.kind = EventKind::Modify, .path = std::move(key)});
  for (auto& key : handed.removed) events_.send(FileEvent{.kind = EventKind::Remove, .path = std::move(key)});
  if (!handed.changed.empty() || !handed.removed.empty())
    spdlog::info("Queued {} files changed and {} removed while nothing watched", handed.changed.size(),
                 handed.removed.size());
}

void WatchLoop::queue_vanished_files(const std::vector<std::string>& graph_paths) {
  // Files deleted while nothing watched, and removals that failed before:
  // whatever the graph or the cache still lists but the disk no longer has.
  std::set<std::string> keys;
  for (const auto& path : graph_paths) keys.insert(cache_->key_of(path));
  for (const auto& [key, meta] : cache_->snapshot().files) keys.insert(key);
  std::size_t queued = 0;
  for (const auto& key : keys) {
    if (!key.starts_with("./") || !is_gone(cache_->disk_path(key))) continue;
    events_.send(FileEvent{.kind = EventKind::Remove, .path = key});
    ++queued;
  }
  if (queued > 0) spdlog::info("Queued {} files gone from disk for removal", queued);
}

void WatchLoop::reload_ignore_rules() {
  patterns_ = indexing::load_ignore_patterns(root_, inputs_.config.ignore_patterns);
  gitignores_ = indexing::collect_gitignores(root_, patterns_);
  handler_->reload(patterns_, gitignores_);
  if (watcher_) watcher_->watch_accepted_folders();
  std::set<std::string> keys;
  if (auto paths = inputs_.backend->file_paths())
    for (const auto& path : *paths) keys.insert(cache_->key_of(path));
  for (const auto& [key, meta] : cache_->snapshot().files) keys.insert(key);
  std::size_t removed = 0;
  for (const auto& key : keys) {
    if (!key.starts_with("./") || handler_->accepted_file(cache_->disk_path(key), /*is_dir=*/false)) continue;
    events_.send(FileEvent{.kind = EventKind::Remove, .path = key});
    ++removed;
  }
  auto [examined, queued] = queue_outdated_files();
  spdlog::info("Ignore rules changed: {} files left out, {} of {} queued for indexing", removed, queued, examined);
}

void WatchLoop::queue_removals_below(const std::string& folder_key) {
  std::string prefix = folder_key + "/";
  for (const auto& [key, meta] : cache_->snapshot().files)
    if (key.starts_with(prefix)) events_.send(FileEvent{.kind = EventKind::Remove, .path = key});
}

void WatchLoop::give_way_to_jobs() {
  if (jobs_in_flight_.count() == 0) return;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  if (now < free_until_.load(std::memory_order_acquire)) return;
  edit_trace::SpanScope traced("gave way to file jobs");
  if (jobs_in_flight_.wait_for_none(kGiveWayAtMost)) return;
  const auto free_until = std::chrono::steady_clock::now() + kRunFreeAfterWait;
  free_until_.store(free_until.time_since_epoch().count(), std::memory_order_release);
}

void WatchLoop::pause_for_edit() {
  if (!jobs_in_flight_.edit_under_way()) return;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  if (now < pause_free_until_.load(std::memory_order_acquire)) return;
  edit_trace::SpanScope traced("paused for an edit");
  if (jobs_in_flight_.wait_until_no_edit_under_way(kPauseAtMost)) return;
  const auto free_until = std::chrono::steady_clock::now() + kRunFreeAfterPause;
  pause_free_until_.store(free_until.time_since_epoch().count(), std::memory_order_release);
}

void WatchLoop::hold_save_until_edits_pause() {
  if (jobs_in_flight_.paused_for(kSaveAfterPause)) return;
  edit_trace::SpanScope traced("cache save held for the edits to pause");
  const auto until = std::chrono::steady_clock::now() + kSaveHeldAtMost;
  // Asleep until the pause would have lasted long enough (see
  // EditsPauseHold::hold), not looking every few ms.
  for (auto now = std::chrono::steady_clock::now(); now < until && !jobs_in_flight_.paused_for(kSaveAfterPause);
       now = std::chrono::steady_clock::now())
    if (!task_stop_.sleep_for(std::min(jobs_in_flight_.quiet_left(kSaveAfterPause), until - now))) return;
}

void WatchLoop::start_idle_task() {
  idle_ = task_thread("Idle task", [this] {
    // Every read of the idle task is background work.
    datalog::ReadsGiveWay giving_way(&give_way_, &pause_);
    idle_work(IdleInputs{.events = events_,
                         .root = root_,
                         .configured_patterns = inputs_.config.ignore_patterns,
                         .backend = *inputs_.backend,
                         .timing = inputs_.idle_timing,
                         .in_flight = &jobs_in_flight_,
                         .linked_with_files = &linked_with_files_,
                         .changes_at_start = inputs_.changes_at_start.get(),
                         .cache = cache_.get()},
              task_stop_);
  });
}

void WatchLoop::start_file_tasks() {
  const std::size_t count = events_.workers();
  spdlog::info("Spawning {} indexing workers", count);
  linker_ = task_thread("Own call linker", [this] {
    // Read before the linker's first run, and so before the first edit of a
    // session. Since that run waits for the edits to pause, a session that
    // began with a burst of edits had its first edit's commit make the
    // read, holding the writer: 140 ms of processor time on the Linux tree
    // with the store in memory, 420 ms from a mostly cold one. Not among
    // the reads that give way to an edit: an edit that needs the macros
    // meanwhile waits for this read, which would wait for that edit.
    if (!task_stop_.stop_requested()) backend::read_c_macro_callers(*inputs_.backend);
    datalog::ReadsGiveWay giving_way(&give_way_, &pause_);
    link_owed_calls(
        owed_links_,
        [this](const std::set<std::string>& files, const std::function<bool()>& stop_requested) -> base::Status {
          backend::CallLinkCounts counts;
          // Its groups' writes give way to an edit that asks for the writer,
          // as the flow rows' do: the edit is what someone waits to see.
          // Between its groups (no transaction held) a run that met a burst
          // of edits waits for it to end, within the run's bound.
          const std::function<bool()> held_between_groups = [this, &stop_requested] {
            links_hold_.hold();
            return stop_requested();
          };
          auto linked = backend::link_calls_of_files(
              *inputs_.backend, files, held_between_groups, &counts, [this] { return jobs_in_flight_.edit_under_way(); },
              [this] { (void)jobs_in_flight_.wait_until_no_edit_under_way(kLongestLinkingYield); });
          linked_with_files_.add(counts);
          if (!linked) return std::unexpected(linked.error());
          return {};
        },
        task_stop_, [this] {
          links_hold_.run_begins();
          links_hold_.hold();
        });
  });
  const fs::path state_file = indexing::index_state_file_path(backend::graph_file_path(root_), root_);
  for (std::size_t i = 0; i < count; ++i) {
    workers_.push_back(task_thread("Worker", [this, i, state_file] {
      file_worker(i, events_.jobs(i),
                  WorkerShared{.backend = *inputs_.backend,
                               .cache = *cache_,
                               .jobs_done = jobs_done_,
                               .save_request = &save_request_,
                               .owed_links = &owed_links_,
                               .linked_with_files = &linked_with_files_,
                               .in_flight = &jobs_in_flight_,
                               .changes_at_start = inputs_.changes_at_start.get(),
                               .held_rows = &held_rows_,
                               .state_file = state_file});
    }));
  }

  std::uint64_t period = inputs_.config.flush_interval_ms == 0 ? kDefaultFlushMs : inputs_.config.flush_interval_ms;
  flusher_ = task_thread("Cache flush task", [this, period] {
    cache_flush_task([this] { return save_unless_root_gone(); }, std::chrono::milliseconds(period), save_request_,
                     [this] { hold_save_until_edits_pause(); });
  });
}

base::Status WatchLoop::save_unless_root_gone() {
  if (root_gone()) return {};
  if (!is_gone(root_)) {
    root_missing_once_ = false;
    return cache_->persist_structure();
  }
  if (!std::exchange(root_missing_once_, true)) return {};
  root_gone_.store(true, std::memory_order_release);
  spdlog::warn("The project folder {} is gone: no longer watching it (nothing is written for it)",
               base::escape_controls(root_.string()));
  return {};
}

base::Status WatchLoop::stop() {
  if (stopped_) return {};
  stopped_ = true;
  watcher_.reset();  // no new events from here on
  events_.close();
  for (auto& worker : workers_)
    if (worker.joinable()) worker.join();
  task_stop_.request_stop();
  save_request_.stop();
  owed_links_.close();
  if (linker_.joinable()) linker_.join();
  if (idle_.joinable()) idle_.join();
  if (flusher_.joinable()) flusher_.join();
  if (!cache_ || root_gone() || is_gone(root_)) return {};
  return cache_->persist_structure();
}

base::Status index_project(WatchInputs inputs, StopSignal& stop) {
  auto loop = WatchLoop::start(std::move(inputs));
  if (!loop) return std::unexpected(loop.error());
  while (stop.sleep_for(std::chrono::hours(1))) {
  }
  return (*loop)->stop();
}

}  // namespace watcher
