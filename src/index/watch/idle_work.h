// The watch loop's idle task: once the stream of file events has settled,
// it finishes what needs the whole project in the graph — cross-file CALLS
// edges, cross-file inheritance on the embedded store, the cross-file
// taint edges when CV_TAINT_INTERPROC is on (index/interproc_refresh.h:
// only the files written since are parsed again), the index state
// snapshot (once per start of the loop) — and then runs the background
// embedding queue. Later edits are linked across files again each time the
// queue has gone quiet after them: what other files call of the names an
// edit defined or removed, and a burst's files. An edited file's own calls
// into other files are linked before, by its worker (file_workers.h).
//
// "Settled": the event queue found empty at four checks in a row, one
// second apart, or 600 s after the start whatever the queue holds. A
// resolver whose error mentions "locked" or "busy" (any letter case) is
// tried again after 0.5, 1, 2, 4 and 8 s; resolvers keep their pending
// work on failure, so a later run still links it.
//
// The embedded store's call resolution goes in groups of callers, each
// written in a transaction of its own, so that an edit's write waits for
// one group rather than for the whole run; a stop between groups ends the
// run there, the rest still due for the next start.
//
// Lines go to standard error, one each. Threads: one thread of its own; it
// only looks at the event queue's length, never takes from it. Sleeps end
// early when the stop signal is raised, and the task then ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "backend/backend.h"
#include "base/error.h"
#include "index/walk_filters.h"
#include "index/watch/changes_at_start.h"
#include "index/watch/file_event.h"
#include "index/watch/stop_signal.h"

namespace watcher {

using indexing::IgnorePatterns;

struct IdleTiming {
  std::chrono::milliseconds check_period{1000};
  unsigned quiet_checks = 4;
  std::chrono::seconds wait_limit{600};
  std::chrono::milliseconds first_retry_delay{500};
  unsigned max_retries = 5;
};

// Waits for a quiet queue; false when stopped meanwhile.
bool wait_for_idle_queue(const EventQueue& events, StopSignal& stop, const IdleTiming& timing);

// "500ms", "1s", "2s": a delay with its unit and no space.
std::string delay_text(std::chrono::milliseconds delay);

struct ResolverLines {
  std::string_view retry;    // "... db locked (attempt {}), retrying in {}"
  std::string_view failure;  // "... failed: {}"
  std::string_view success;  // "... {} edges created"
};

// Runs `resolve` with the lock/busy retries; the count, or nothing after a
// failure (printed) or a stop.
std::optional<std::size_t> resolve_with_retries(const std::function<base::Result<std::size_t>()>& resolve,
                                                const ResolverLines& lines, StopSignal& stop,
                                                const IdleTiming& timing);

struct IdleInputs {
  const EventQueue& events;
  std::filesystem::path root;
  // The configuration's patterns alone: the snapshot reads the project's
  // ignore file when it is taken, since the watcher follows that file's
  // changes and the snapshot must list what the graph holds then.
  IgnorePatterns configured_patterns;
  const backend::Backend& backend;
  IdleTiming timing;
  // Told when a linking ends, so that answers stop saying the files
  // changed while no watcher ran are not linked yet.
  ChangesAtStart* changes_at_start = nullptr;
};

// Cross-file CALLS edges, then inheritance (embedded store only), then the
// cross-file taint edges when CV_TAINT_INTERPROC is on.
void resolve_across_files(const IdleInputs& inputs, StopSignal& stop);

// After the first resolution: rewriting a file replaces its edges, its
// calls into other files included, so whenever files were written since
// the last resolution (GRAPH_GENERATION moved) and the quiet checks in a
// row found the queue empty and no file written since the check before,
// resolve again. `resolved_at` is the generation
// taken just before the last resolution started. Runs until stopped.
void resolve_after_edits(const IdleInputs& inputs, StopSignal& stop, std::uint64_t resolved_at);

// The quiet rule of resolve_after_edits: a check is quiet when the queue
// is empty and no file was written since the check before (the node
// generation did not move), not only when the queue happens to be empty at
// that moment. Edits a few hundred ms apart leave it empty at almost every
// check, and a run while they still came held the store's writer for
// hundreds of ms on a large tree: the next edit's write waited behind it.
class QuietChecks {
 public:
  QuietChecks(unsigned needed, std::uint64_t files_written) : needed_(needed), files_written_(files_written) {}
  // True when this check completes `needed` quiet checks in a row; the
  // count then starts over.
  bool check(bool queue_empty, std::uint64_t files_written);

 private:
  unsigned needed_;
  std::uint64_t files_written_;
  unsigned quiet_ = 0;
};

// The whole task: the wait, the first resolution, the snapshot, then the
// embedding queue (on a thread of its own) beside the later resolutions.
void idle_work(IdleInputs inputs, StopSignal& stop);

}  // namespace watcher
