// The file workers; see file_workers.h.
#include "index/watch/file_workers.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "backend/cross_file_calls.h"
#include "backend/owed_call_links.h"
#include "base/added_test_time.h"
#include "base/edit_trace.h"
#include "base/quick_wake.h"
#include "index/content_digest.h"
#include "index/build_configuration_file.h"
#include "index/directory_scan.h"
#include "index/index_state.h"
#include "index/rust_crate_features.h"
#include "index/script_language.h"
#include "index/source_file_read.h"
#include "index/walk_filters.h"
#include "index/watch/file_index_pass.h"
#include "index/watch/jobs_held_for_a_test.h"
#include "index/watch/pushed_out_rows.h"
#include "parse/parse_source_file.h"

namespace watcher {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kSaveEveryJobs = 50;
constexpr auto kFirstRetryPause = std::chrono::seconds(1);
constexpr auto kLongestRetryPause = std::chrono::seconds(30);
// Files a worker links itself once its queue is empty, when no linking
// thread takes them; more is a burst, left to the idle relinking.
constexpr std::size_t kMostOwedLinks = 32;
// Files a worker hands the linking thread at once: a burst (a checkout, a
// generator's output) goes there whole; more, as a first pass into an empty
// graph gives each worker, is the whole run's work and left to it.
constexpr std::size_t kMostHandedLinks = 512;
// While a file's flow rows wait for the other file jobs in flight (see
// file_workers.h), the worker sleeps until the last of them finishes (the
// count wakes it), or the rows' bound or the writer of pushed-out rows
// calls for it; this is only the longest it sleeps without a look. (It
// looked every 2 ms: up to eight workers woke 500 times a second each
// through every burst of edits, and on a machine with more work than
// processors each wake-up waited for one, counted against the process's
// share beside the edit's own worker, which then waited longer.)
constexpr auto kFlowRowsLookAtMost = std::chrono::milliseconds(250);
// The files whose flow rows a worker keeps waiting at once (each holds its
// text, tree and graph): a burst writes the older one before it keeps a
// newer one.
constexpr std::size_t kMostFlowRowsDue = 1;
// The syntax trees a worker keeps for the next edit of the same files: a
// tree holds 18-28 times its text's bytes (a 57 KB C file's, 1.3
// MB), so a worker's are bounded by their texts' bytes as well as by
// their number.
constexpr std::size_t kKeptTreeFiles = 8;
constexpr std::size_t kKeptTreeBytes = 512 << 10;
// Pushed-out rows a worker keeps itself while its writer of them has no
// room (each holds its text, tree and graph too): past that many the
// oldest are let go and their files read again later (see
// let_go_of), which bounds what a stalled disk makes it hold
// without holding its next jobs.
constexpr std::size_t kMostAwaitingRoom = 4;

// Gone, or a symbolic link now: an index of the whole tree never follows
// links (a link to a file of the project would give its functions twice,
// one to a file outside would bring that file in), so the graph of a
// watched tree holds none either. Nor does it hold a FIFO, socket or
// device of a source's name, which the whole index's walk leaves out as
// no regular file (and whose read would wait, or never end).
bool file_is_gone(const fs::path& path) {
  std::error_code ec;
  switch (fs::symlink_status(path, ec).type()) {
    case fs::file_type::not_found:
    case fs::file_type::symlink:
    case fs::file_type::fifo:
    case fs::file_type::socket:
    case fs::file_type::block:
    case fs::file_type::character:
      return true;
    default:
      return false;
  }
}

// Tests stand for a large tree's take-in of the files changed while no
// server ran (a branch switch of hundreds of files: tens of seconds) with
// this many milliseconds more before each.
void stand_for_slow_take_in() { base::stand_for_slow_step("CVN_SLOW_TAKE_IN_MS"); }

// Tests hold every job of the file CVN_HOLD_JOBS_OF names (its stored
// form) before it is read, until the watch stops: an edit whose event is
// taken but not yet written when the process is killed, which on a large
// tree (a long parse, a queue of other files) lasts seconds.
void hold_job_for_a_test(const std::string& path, const JobQueue& jobs) {
  const char* held = std::getenv("CVN_HOLD_JOBS_OF");
  if (held == nullptr || path != held) return;
  spdlog::warn("Job of {} held for a test until the watch stops", path);
  while (!jobs.closed()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Work that failed and is tried again later.
struct Retry {
  EventKind kind = EventKind::Modify;
  Clock::time_point due;
  Clock::duration pause = kFirstRetryPause;
};

class Worker {
 public:
  Worker(std::size_t number, JobQueue& jobs, WorkerShared shared) : number_(number), jobs_(jobs), shared_(shared) {
    // A developer edits the same few files over and over, and every event
    // of a path comes to the same worker: each keeps the trees of its last
    // files, so that an edit's parse reads only what changed.
    parsers_.keep_trees(kKeptTreeFiles, kKeptTreeBytes);
    // Tests that leave a file half written for a while wait for the
    // worker's own progress, not for a bound a loaded machine may pass.
    if (const auto settle = base::added_test_time("CVN_SETTLE_AT_MOST_MS"); settle.count() > 0)
      shared_.settle_at_most = settle;
    if (shared_.in_flight != nullptr) woken_when_none_ = shared_.in_flight->call_when_none([queue = &jobs] { queue->nudge(); });
  }
  ~Worker() {
    if (shared_.in_flight != nullptr) shared_.in_flight->forget_call(woken_when_none_);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void run() {
    for (;;) {
      // Asleep with a short slice, so that the edit sent to this worker
      // takes a processor at once on a busy machine (base/quick_wake.h).
      base::QuickWake waking;
      wait_while_jobs_held_for_a_test(jobs_);
      std::optional<FileEvent> job = retries_.empty() && flow_rows_due_.empty() && !pushed_out_held() &&
                                             whole_awaited_.empty() && read_again_.empty() &&
                                             held_.empty()
                                         ? jobs_.receive()
                                         : jobs_.receive_for(until_next_turn());
      waking.awake();
      if (job) {
        retries_.erase(job->path);  // the newer event decides
        if (shared_.changes_at_start != nullptr && shared_.changes_at_start->is_left(job->path))
          stand_for_slow_take_in();
        hold_job_for_a_test(job->path, jobs_);
        apply(*job);
        if (!retries_.contains(job->path) && !held_.contains(job->path)) tell_taken_in_once_whole(job->path);
        if (shared_.in_flight != nullptr) shared_.in_flight->finished();
        count_job();
      } else if (jobs_.closed() && jobs_.empty()) {
        break;
      }
      retry_failed_pushed_out();
      take_in_settled(/*all=*/false);
      run_due_retries(/*all=*/false);
      write_flow_rows(/*all=*/false);
      read_let_go_files_again(/*all=*/false);
      tell_whole_ones_taken_in();
      link_owed_calls();
    }
    take_in_settled(/*all=*/true);
    write_flow_rows(/*all=*/true);
    read_let_go_files_again(/*all=*/true);
    if (pushed_out_) pushed_out_->wait_until_written();
    retry_failed_pushed_out();
    run_due_retries(/*all=*/true);
    tell_whole_ones_taken_in();
    // Left to the idle relinking or the next start, as a stopped linking
    // run leaves them: a tool of a server whose watcher stopped waits for
    // none of them.
    if (!owed_links_.empty()) backend::settle_own_call_links(owed_links_);
    for (const auto& [path, retry] : retries_)
      spdlog::error("Gave up on {} of {} at shut-down; the next start picks it up",
                    retry.kind == EventKind::Remove ? "removing" : "indexing", path);
    spdlog::debug("Worker {} exiting (channel closed)", number_);
  }

 private:
  // Until the next retry is due, or the next look at the flow rows due or
  // handed to the writer of pushed-out rows (a failed write to retry, owed
  // links that waited for the rest of a file's symbols): the rows' bound,
  // else kFlowRowsLookAtMost. The end of the last job in flight and each
  // write of the writer of pushed-out rows wake the worker before that
  // (a nudge of its queue).
  Clock::duration until_next_turn() const {
    Clock::duration wait = flow_rows_due_.empty() && !pushed_out_held() && whole_awaited_.empty() && read_again_.empty()
                               ? Clock::duration::max()
                               : Clock::duration(kFlowRowsLookAtMost);
    const Clock::time_point now = Clock::now();
    for (const FlowRowsWaiting& waiting : flow_rows_due_)
      if (waiting.pushed_out == nullptr)
        wait = std::min(wait, std::max(Clock::duration::zero(), waiting.since + shared_.flow_rows_wait - now));
    for (const auto& [path, due] : held_) wait = std::min(wait, std::max(Clock::duration::zero(), due - now));
    if (retries_.empty()) return wait;
    auto next = std::min_element(retries_.begin(), retries_.end(),
                                 [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
    return std::min(wait, std::max(Clock::duration::zero(), next->second.due - now));
  }

  // Whether no other file's job waits for a worker or the store: every job
  // queued counts in flight until its worker is done with it. Without that
  // count, this worker's own queue alone.
  bool no_job_in_flight() const {
    return shared_.in_flight != nullptr ? shared_.in_flight->count() == 0 : jobs_.empty();
  }
  // The same while a job of this worker runs: whether another file's job
  // is queued or parsing (the running one counts in flight when it came
  // from the router, not when it is a retry).
  bool another_job_in_flight(bool counted) const {
    return shared_.in_flight != nullptr ? shared_.in_flight->count() > (counted ? 1U : 0U) : !jobs_.empty();
  }

  // The files whose symbols committed with their flow rows still to write:
  // written once no job is in flight (or all of them, at the end), the
  // oldest first; one kept waiting past `flow_rows_wait` is pushed out to
  // the writer of pushed-out rows whatever is in flight, so a stream of
  // edits that never pauses delays them by that much at most. (Written
  // here, it gave way to the edits asking for the writer but not to this
  // worker's own next job, which waited for all of it.)
  // The same rule holds while the write goes on: an edit that comes
  // meanwhile has the write rolled back (the rows stay due) rather than
  // wait for the store's writer behind it. Rows pushed out while that
  // writer had no room are written here too once no job is in flight.
  void write_flow_rows(bool all) {
    if (!all) {
      const Clock::time_point now = Clock::now();
      for (FlowRowsWaiting& waiting : flow_rows_due_)
        if (waiting.pushed_out == nullptr && now - waiting.since >= shared_.flow_rows_wait)
          waiting.pushed_out = "flow rows past their bound";
      hand_over_pushed_out();
    }
    while (!flow_rows_due_.empty()) {
      auto must_wait = [&] { return !all && !no_job_in_flight(); };
      if (must_wait()) return;
      if (!finish_flow_rows(*flow_rows_due_.front().rows, must_wait)) return;
      flow_rows_due_.erase(flow_rows_due_.begin());
    }
  }

  // False when the write gave way (the rows stay due).
  bool finish_flow_rows(FlowRowsDue& due, const std::function<bool()>& give_way = {}) {
    const std::optional<IndexOutcome> outcome = due.finish(shared_.backend, shared_.cache, give_way);
    if (!outcome) return false;
    if (*outcome == IndexOutcome::WriteFailed) keep_for_retry(due.key(), EventKind::Modify);
    return true;
  }

  // Rows that may wait no longer (pushed out by a newer file's, or past
  // their bound): written on a thread of their own (pushed_out_rows.h), so
  // that this worker's next job does not wait for them. While that thread
  // has no room they stay here, the oldest handed first once it has; past
  // kMostAwaitingRoom the oldest are let go (let_go_of).
  void hand_over_pushed_out() {
    for (auto it = flow_rows_due_.begin(); it != flow_rows_due_.end();) {
      if (it->pushed_out == nullptr) {
        ++it;
        continue;
      }
      if (!pushed_out_)
        pushed_out_ = std::make_unique<PushedOutRows>(shared_.backend, shared_.cache, shared_.in_flight,
                                                      [queue = &jobs_] { queue->nudge(); });
      if (!pushed_out_->offer(it->rows, it->pushed_out)) break;
      it = flow_rows_due_.erase(it);
    }
    const auto is_pushed_out = [](const FlowRowsWaiting& waiting) { return waiting.pushed_out != nullptr; };
    for (auto awaiting = std::ranges::count_if(flow_rows_due_, is_pushed_out);
         awaiting > static_cast<std::ptrdiff_t>(kMostAwaitingRoom); --awaiting) {
      auto oldest = std::ranges::find_if(flow_rows_due_, is_pushed_out);
      let_go_of(oldest->rows->key(), oldest->rows->symbols_rest_due());
      flow_rows_due_.erase(oldest);
    }
  }
  // Past the bytes all workers may hold, this worker's own rows go to its
  // writer of pushed-out rows (waiting for room there, which that writer
  // makes on its own), and it waits for room before it parses its next
  // file. Holding none while it waits, it never waits on rows only it
  // would write.
  void wait_for_room_to_hold_rows() {
    HeldRowsBudget* budget = shared_.held_rows;
    if (budget == nullptr || !budget->over()) return;
    edit_trace::SpanScope traced("waits for room to hold rows");
    for (FlowRowsWaiting& waiting : flow_rows_due_) {
      if (!pushed_out_)
        pushed_out_ = std::make_unique<PushedOutRows>(shared_.backend, shared_.cache, shared_.in_flight,
                                                      [queue = &jobs_] { queue->nudge(); });
      pushed_out_->hand(std::move(waiting.rows),
                        waiting.pushed_out != nullptr ? waiting.pushed_out : "flow rows pushed out by the rows held");
    }
    flow_rows_due_.clear();
    budget->wait_for_room();
  }

  // Past the bound on what it keeps, a worker once waited for room with
  // the writer of pushed-out rows, and the edit routed to it meanwhile
  // waited too: on cold pages (20 ms a read) each of those writes gave way
  // to edits for up to 8 s and then read for seconds more, and edits
  // waited 6-15 s to be taken. Instead the oldest rows kept are let go
  // (their text, tree and graph freed) and the file is read and written
  // whole again once no job is in flight: its symbols are in already, and
  // what the store holds of it meanwhile is what it held while the rows
  // were due. The file stays unmarked as indexed, and its write is not
  // marked whole, until that second write ends, so a process killed
  // meanwhile leaves it for the next start to index again.
  void let_go_of(const std::string& key, bool symbols_rest_due) {
    edit_trace::note_span("pushed-out rows let go, the file read again later", edit_trace::now_if_enabled());
    bool& rest_due = read_again_[key];
    rest_due = rest_due || symbols_rest_due;
  }
  // Reads again the files whose rows were let go, one at a time and only
  // once no job is in flight and nothing else of this worker waits to be
  // written, so that the rows of one are written before the next is read
  // (read beside one another they would be pushed out and let go again).
  // At the end (`all`), each is written whole before the next.
  void read_let_go_files_again(bool all) {
    while (!read_again_.empty()) {
      if (!all && (!no_job_in_flight() || !flow_rows_due_.empty() || pushed_out_held())) return;
      const std::string path = read_again_.begin()->first;
      read_again_.erase(read_again_.begin());
      edit_trace::SpanScope traced("let-go file read again");
      const bool gone = file_is_gone(shared_.cache.disk_path(path));
      if (!(gone ? remove(path) : index(path, std::nullopt, /*counted=*/false)))
        keep_for_retry(path, gone ? EventKind::Remove : EventKind::Modify);
      if (!all) return;
      write_flow_rows(/*all=*/true);
    }
  }
  bool pushed_out_held() const { return pushed_out_ && pushed_out_->holds_any(); }
  // A pushed-out write that failed is retried as this worker's own writes
  // are (a newer event of the file meanwhile supersedes it).
  void retry_failed_pushed_out() {
    if (!pushed_out_) return;
    for (const std::string& key : pushed_out_->take_failed())
      if (!retries_.contains(key)) keep_for_retry(key, EventKind::Modify);
  }

  // Whether this worker keeps the file's rows due from the very text the
  // file holds now: the newer event then has nothing to write (the symbols
  // of that text are in, the rows follow). `git merge`, `git merge
  // --abort` and `git checkout` of the merge write a file three times, the
  // first and the last text the same, and a worker behind on a burst reads
  // the last text at each: every take-in after the first parsed it again.
  bool due_rows_hold_the_text_of(const std::string& path) const {
    auto due = std::ranges::find_if(flow_rows_due_, [&](const FlowRowsWaiting& waiting) {
      return waiting.pushed_out == nullptr && waiting.rows->key() == path;
    });
    if (due == flow_rows_due_.end()) return false;
    auto text = indexing::read_source_file(shared_.cache.disk_path(path), indexing::max_file_bytes());
    return text && indexing::bytes_digest(*text) == due->rows->digest();
  }

  // A newer event of the file decides what is written of it: its flow rows
  // due are dropped, since the file is not marked indexed until they are
  // written and the event's job parses and writes it whole again.
  void drop_flow_rows_of(const std::string& path) {
    std::erase_if(flow_rows_due_, [&](const FlowRowsWaiting& waiting) { return waiting.rows->key() == path; });
    read_again_.erase(path);
    if (pushed_out_) pushed_out_->drop(path);
  }

  void run_due_retries(bool all) {
    auto now = Clock::now();
    std::vector<std::pair<std::string, Retry>> due;
    for (auto it = retries_.begin(); it != retries_.end();) {
      if (all || it->second.due <= now) {
        due.emplace_back(it->first, it->second);
        it = retries_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& [path, retry] : due) {
      bool done = retry.kind == EventKind::Remove || file_is_gone(shared_.cache.disk_path(path))
                      ? remove(path)
                      : index(path, std::nullopt, /*counted=*/false);
      if (done) tell_taken_in_once_whole(path);
      if (!done && !all) {
        retry.pause = std::min<Clock::duration>(retry.pause * 2, kLongestRetryPause);
        retry.due = Clock::now() + retry.pause;
        retries_[path] = retry;
      } else if (!done) {
        retries_[path] = retry;  // reported by the caller
      }
    }
  }

  void mark_written(const std::string& path) const {
    if (!shared_.state_file.empty()) indexing::mark_written_since_state(shared_.state_file, path);
  }

  // Owns what it needs: pushed-out flow rows finish on another writer.
  std::function<void(std::string_view)> whole_mark(const std::string& path) const {
    if (shared_.state_file.empty()) return {};
    return [state_file = shared_.state_file, path](std::string_view digest) {
      indexing::mark_written_whole(state_file, path, digest);
    };
  }

  void tell_taken_in(const std::string& path) {
    if (shared_.changes_at_start != nullptr) shared_.changes_at_start->taken_in(path);
  }

  // Whether the rest of the file's symbols' write (the functions it lost,
  // its moved rows and recorded calls) is still to come, here or with the
  // writer of pushed-out rows.
  bool symbols_rest_due_of(const std::string& path) const {
    if (const auto let_go = read_again_.find(path); let_go != read_again_.end() && let_go->second) return true;
    if (std::ranges::any_of(flow_rows_due_, [&](const FlowRowsWaiting& waiting) {
          return waiting.rows->key() == path && waiting.rows->symbols_rest_due();
        }))
      return true;
    return pushed_out_ && pushed_out_->symbols_rest_due_of(path);
  }

  // A file changed while no server ran is taken in once its symbols are
  // all written, not at its first commit: until the rest is in, the graph
  // still holds what the file lost and its old calls, and a linking that
  // began then linked those. Answers would then stop saying the file is
  // being re-indexed, and the linking's end would clear the notice that
  // callers may be missing, while they still were.
  void tell_taken_in_once_whole(const std::string& path) {
    if (shared_.changes_at_start == nullptr || !shared_.changes_at_start->is_left(path)) return;
    if (symbols_rest_due_of(path)) {
      whole_awaited_.insert(path);
      return;
    }
    whole_awaited_.erase(path);
    tell_taken_in(path);
  }
  // Those whose rest has been written since (a failed write is a retry's,
  // which tells once it succeeds; a newer event's job tells for its own).
  void tell_whole_ones_taken_in() {
    for (auto it = whole_awaited_.begin(); it != whole_awaited_.end();) {
      if (retries_.contains(*it)) {
        it = whole_awaited_.erase(it);
      } else if (!symbols_rest_due_of(*it)) {
        tell_taken_in(*it);
        it = whole_awaited_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void keep_for_retry(const std::string& path, EventKind kind) {
    retries_[path] = Retry{.kind = kind, .due = Clock::now() + kFirstRetryPause};
  }

  void apply(const FileEvent& job) {
    edit_trace::Job traced(job.path, job.noticed, job.dispatched);
    // A file unlinked, or written by a writer that has not closed it yet,
    // is read once it has settled (see file_workers.h); a removal seen on
    // disk begins the wait again, as the path's next writing follows it.
    if (job.unlinked) return hold_until_settled(job.path, /*again=*/true);
    if (job.still_writing) return hold_until_settled(job.path, /*again=*/false);
    held_.erase(job.path);
    if (job.kind == EventKind::Remove) {
      if (!remove(job.path)) keep_for_retry(job.path, EventKind::Remove);
      return;
    }
    if (file_is_gone(shared_.cache.disk_path(job.path))) return hold_until_settled(job.path, /*again=*/true);
    take_in_change(job.path, /*counted=*/true);
  }

  // The path is taken in (or removed, if it is gone then) once it has
  // settled: at its writer's close or the next event that tells what it
  // holds, at the latest `settle_at_most` after the wait began (`again`:
  // after this event). (Without a wait, at once: the job counts in flight.)
  void hold_until_settled(const std::string& path, bool again) {
    if (shared_.settle_at_most <= std::chrono::milliseconds::zero()) return take_in_settled_path(path, true);
    const Clock::time_point due = Clock::now() + shared_.settle_at_most;
    auto [held, added] = held_.try_emplace(path, due);
    if (again) held->second = due;
    if (added) spdlog::debug("{} waits to settle, at most {} ms", path, shared_.settle_at_most.count());
  }

  // The paths whose wait is over (all of them, at the end), each taken in
  // as it is now: removed when gone, else read as changed.
  void take_in_settled(bool all) {
    const Clock::time_point now = Clock::now();
    std::vector<std::string> settled;
    for (auto it = held_.begin(); it != held_.end();) {
      if (!all && it->second > now) {
        ++it;
        continue;
      }
      settled.push_back(it->first);
      it = held_.erase(it);
    }
    for (const std::string& path : settled) {
      // A newer event of the path still queued behind other files' jobs
      // says what it holds now: taken with it, so the file is read once.
      std::optional<FileEvent> queued = jobs_.take_queued(path);
      if (queued && queued->unlinked) {
        hold_until_settled(path, /*again=*/true);
      } else if (queued && queued->kind == EventKind::Remove) {
        if (!remove(path)) keep_for_retry(path, EventKind::Remove);
      } else {
        // At the bound with the writer still at it, the file is read as it
        // is: that is the bound's point.
        take_in_settled_path(path, /*counted=*/queued.has_value(), /*at_bound=*/!queued || queued->still_writing);
      }
      if (!retries_.contains(path) && !held_.contains(path)) tell_taken_in_once_whole(path);
      if (queued) {
        if (shared_.in_flight != nullptr) shared_.in_flight->finished();
        count_job();
      }
    }
  }
  void take_in_settled_path(const std::string& path, bool counted, bool at_bound = false) {
    if (!file_is_gone(shared_.cache.disk_path(path))) return take_in_change(path, counted, at_bound);
    if (!remove(path)) keep_for_retry(path, EventKind::Remove);
  }

  // A file created or changed (or written again after a removal): its
  // cache entry refreshed and its graph replaced.
  // `at_bound`: read whatever a writer still does (see index).
  void take_in_change(const std::string& path, bool counted, bool at_bound = false) {
    fs::path disk_path = shared_.cache.disk_path(path);
    // Created or modified alike: the entry is (re)written not indexed, so
    // a file the cache did not know yet (created while nothing watched,
    // the new name of a rename) has an entry to mark once it is indexed.
    // A file the start-up found changed against the text the graph was last
    // written from is indexed whatever the structure cache says: that cache
    // is saved now and then, and after a stop right behind a write (a
    // refactoring tool's) it may name the text put back since. Taken for
    // unchanged, the file kept the graph of the other text for good, and
    // every start found it changed again.
    const bool handed_at_start = shared_.changes_at_start != nullptr && shared_.changes_at_start->is_left(path);
    std::optional<std::uint64_t> indexed_digest =
        handed_at_start ? std::nullopt : shared_.cache.indexed_hash(disk_path);
    parser::Language language = indexing::language_of_file(indexing::path_name(path), disk_path);
    parser::remember_script_language(path, language);
    auto stamp = indexing::read_file_stamp(disk_path, /*follow_links=*/true);
    if (language != parser::Language::Unknown)
      shared_.cache.upsert_file_entry(disk_path, language, stamp.value_or(indexing::FileStamp{}));
    if (!index(path, indexed_digest, counted, at_bound)) keep_for_retry(path, EventKind::Modify);
    else read_rust_modules_again(path, disk_path);
  }

  // A Rust module file whose `mod` items changed settles anew which files
  // the build makes (`#[cfg(..)] mod imp;` turned on or off): each file
  // whose state moved is read again, its text unchanged, so that its
  // graph says which twin the build makes and calls reach that one.
  // Before, they kept the old state until their own next edit.
  void read_rust_modules_again(const std::string& path, const fs::path& disk_path) {
    if (disk_path.extension() != ".rs") return;
    const fs::path root = indexing::root_of_stored(disk_path, path);
    if (root.empty()) return;
    std::error_code error;
    fs::path top = fs::absolute(root, error).lexically_normal();
    if (error) return;
    if (!top.has_filename()) top = top.parent_path();
    const std::string prefix = path.starts_with("./") ? "./" : "";
    for (const fs::path& file : indexing::rust_modules_settled_anew(disk_path, root)) {
      const fs::path relative = file.lexically_relative(top);
      if (relative.empty() || *relative.begin() == "..") continue;
      const std::string key = prefix + relative.generic_string();
      spdlog::debug("{} is read again: {} changed which module files the build makes", key, path);
      if (!index(key, std::nullopt, /*counted=*/false)) keep_for_retry(key, EventKind::Modify);
    }
  }

  // False only when a later try may succeed (the graph write failed).
  // `counted`: the job counts in flight (see another_job_in_flight).
  // A newer event of the file queued while it was read and parsed (a
  // write begun since, `git checkout` writing it again) leaves it to that
  // event's job, which reads it again: what was read may be part of that
  // write. Not at the settle bound (`at_bound`), which reads a file whose
  // writer never stops as it is.
  bool index(const std::string& path, std::optional<std::uint64_t> indexed_digest, bool counted,
             bool at_bound = false) {
    if (due_rows_hold_the_text_of(path)) return true;
    drop_flow_rows_of(path);
    wait_for_room_to_hold_rows();
    std::unique_ptr<FlowRowsDue> flow_rows;
    // The file's links are owed before its symbols commit: a tool asking
    // for callers between the two then waits for them (a file already owed
    // stays owed by its earlier entry).
    const bool links_owed = !owed_links_.contains(path) && owed_links_.size() < most_owed();
    bool owed_now = false;
    // The rest of an edit's symbols write (its moved rows, its edges, what
    // it lost) waits while another file's edit is on its way: that edit
    // would otherwise wait for the store's writer behind it. It is then
    // due with the file's flow rows, and written before them.
    // From its read on, the edit is under way: the background work that
    // gives way to edits (pushed-out flow rows, the linking of calls)
    // steps aside from its parse as well as its write (see
    // jobs_in_flight.h).
    if (shared_.in_flight != nullptr) shared_.in_flight->edit_begins();
    IndexOutcome outcome = index_file(
        path, parsers_, shared_.backend, shared_.cache, indexed_digest, &flow_rows,
        [&] {
          mark_written(path);
          if (links_owed && !owed_now) backend::owe_own_call_links(path);
          owed_now = owed_now || links_owed;
        },
        [this, counted] { return another_job_in_flight(counted); }, whole_mark(path),
        [&]() { return !at_bound && jobs_.holds_job_of(path); });
    if (shared_.in_flight != nullptr) shared_.in_flight->edit_ends();
    if (outcome == IndexOutcome::Indexed && owed_links_.size() < most_owed()) owed_links_.insert(path);
    else if (owed_now) backend::settle_own_call_links({path});
    if (flow_rows) {
      if (shared_.held_rows != nullptr) flow_rows->count_in(*shared_.held_rows);
      flow_rows_due_.push_back(FlowRowsWaiting{.rows = std::move(flow_rows), .since = Clock::now()});
      std::size_t kept = 0;
      for (auto it = flow_rows_due_.rbegin(); it != flow_rows_due_.rend(); ++it)
        if (it->pushed_out == nullptr && ++kept > kMostFlowRowsDue) it->pushed_out = "flow rows pushed out by a newer file's";
      hand_over_pushed_out();
    }
    return outcome != IndexOutcome::WriteFailed;
  }

  // What the files written since the worker's queue was last empty call in
  // other files, linked as soon as it is empty again rather than seconds
  // later by the idle relinking. Not before: one save is often two events
  // (the second finds the file unchanged), and a link made between them
  // would be made again. A burst goes to the linking thread too: left to
  // the idle relinking, its files' calls waited for the edits to pause,
  // which they may not do for minutes. More than that thread takes at once
  // (a first pass), and a burst larger than a worker that links itself
  // takes, is left whole to the idle run, which links it against the graph
  // it leaves. A failed link leaves the callers due for it.
  void link_owed_calls() {
    if (owed_links_.empty() || !jobs_.empty()) return;
    // A file whose symbols' write is not all in still holds its old calls:
    // its links wait for the rest, which this worker writes first.
    if (std::ranges::any_of(flow_rows_due_, [](const FlowRowsWaiting& waiting) { return waiting.rows->symbols_rest_due(); }))
      return;
    if (std::ranges::any_of(read_again_, [](const auto& let_go) { return let_go.second; })) return;
    if (pushed_out_ && pushed_out_->symbols_rest_due()) return;
    std::set<std::string> files = std::move(owed_links_);
    owed_links_.clear();
    if (files.size() >= most_owed()) return backend::settle_own_call_links(files);
    // (A queue closed at shut-down drops them: their callers stay due.)
    if (shared_.owed_links != nullptr) {
      if (!shared_.owed_links->send(files)) backend::settle_own_call_links(files);
      return;
    }
    edit_trace::SpanScope traced("own calls linked");
    backend::CallLinkCounts counts;
    auto linked = backend::link_calls_of_files(shared_.backend, files, {}, &counts);
    if (shared_.linked_with_files != nullptr) shared_.linked_with_files->add(counts);
    if (!linked)
      spdlog::warn("Linking the calls of {} edited files failed, left to the next relinking: {}", files.size(),
                   linked.error().message());
    backend::settle_own_call_links(files);
  }

  std::size_t most_owed() const { return shared_.owed_links != nullptr ? kMostHandedLinks : kMostOwedLinks; }

  bool remove(const std::string& path) {
    spdlog::debug("Deleting: {}", path);
    drop_flow_rows_of(path);
    mark_written(path);
    if (auto deleted = shared_.backend.delete_file(path); !deleted) {
      spdlog::error("Failed to delete data for {}: {}", path, deleted.error().message());
      return false;
    }
    shared_.cache.remove_file_entry(shared_.cache.disk_path(path));
    // Its write ended whole too: without this line the mark stayed, and
    // every take-in and start after it took the file for changed.
    if (auto whole = whole_mark(path)) whole(indexing::kRemovedFromGraph);
    spdlog::info("Removed {} from graph", indexing::path_name(path));
    return true;
  }

  void count_job() {
    std::uint32_t done = shared_.jobs_done.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (done % kSaveEveryJobs != 0) return;
    if (shared_.save_request != nullptr) return shared_.save_request->request();
    if (auto saved = shared_.cache.persist_structure(); !saved)
      spdlog::warn("Failed to persist cache: {}", saved.error().message());
  }

  std::size_t number_;
  JobQueue& jobs_;
  std::uint64_t woken_when_none_ = 0;
  WorkerShared shared_;
  parser::ParserCache parsers_;
  std::map<std::string, Retry> retries_;
  // Paths unlinked or still being written, each with when it is taken in
  // as it is then unless an event of the path settles it first (see
  // hold_until_settled).
  std::map<std::string, Clock::time_point> held_;
  std::set<std::string> owed_links_;
  // Files changed while no server ran whose symbols' rest is still due:
  // told taken in once it is written (see tell_taken_in_once_whole).
  std::set<std::string> whole_awaited_;
  struct FlowRowsWaiting {
    std::unique_ptr<FlowRowsDue> rows;
    Clock::time_point since;
    // Set once they may wait no longer (the trace's name for their write):
    // kept here only while the writer of pushed-out rows has no room.
    const char* pushed_out = nullptr;
  };
  std::vector<FlowRowsWaiting> flow_rows_due_;  // the oldest first
  // Files whose pushed-out rows were let go (see let_go_of), each
  // with whether the rest of its symbols' write was among them.
  std::map<std::string, bool> read_again_;
  // Made with the first rows pushed out; declared last, so that it writes
  // what it still holds before the rest of the worker goes.
  std::unique_ptr<PushedOutRows> pushed_out_;
};

}  // namespace

void file_worker(std::size_t number, JobQueue& jobs, WorkerShared shared) {
  // Each worker by its number in the edit traces: what the worker an edit
  // waited for was doing is told apart from what the others did beside it.
  static constexpr std::array<const char*, 8> kLabels = {"Worker 0", "Worker 1", "Worker 2", "Worker 3",
                                                         "Worker 4", "Worker 5", "Worker 6", "Worker 7"};
  edit_trace::label_thread(number < kLabels.size() ? kLabels[number] : "Worker");
  Worker(number, jobs, shared).run();
}

}  // namespace watcher
