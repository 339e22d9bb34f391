// The watch loop's idle task: once the stream of file events has settled,
// it finishes what needs the whole project in the graph — cross-file CALLS
// edges, cross-file inheritance on the embedded store, the cross-file
// taint edges when CV_TAINT_INTERPROC is on (index/interproc_refresh.h:
// only the files written since are parsed again), the index state
// snapshot (once per start of the loop, and once more when files handed
// over at the start were not written by then) — and then runs the background
// embedding queue. Later edits are linked across files again each time the
// queue has gone quiet after them (after a burst, at the first quiet check;
// while writes never pause, at a bound): what other files call of the
// names an edit defined or removed, and what a burst left. An edited
// file's own calls into other files are linked before, by its worker or
// the loop's linking thread (file_workers.h).
//
// "Settled": the event queue found empty, and no file job in flight, at
// four checks in a row, one second apart, or 600 s after the start
// whatever the queue holds. A resolver whose error mentions "locked" or
// "busy" (any letter case) is tried again after 0.5, 1, 2, 4 and 8 s;
// resolvers keep their pending work on failure, so a later run still
// links it.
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
#include "index/structure_cache.h"
#include "index/walk_filters.h"
#include "index/watch/changes_at_start.h"
#include "index/watch/event_router.h"
#include "index/watch/file_event.h"
#include "index/watch/jobs_in_flight.h"
#include "index/watch/own_call_links.h"
#include "index/watch/stop_signal.h"

namespace watcher {

using indexing::IgnorePatterns;

struct IdleTiming {
  std::chrono::milliseconds check_period{1000};
  unsigned quiet_checks = 4;
  // Checks after the first write since the last relinking at which the
  // relinking runs even though the writes go on, and the files written
  // since that make one quiet check enough (see QuietChecks).
  unsigned longest_unlinked_checks = 8;
  unsigned burst_files = 32;
  std::chrono::seconds wait_limit{600};
  std::chrono::milliseconds first_retry_delay{500};
  unsigned max_retries = 5;
};

// Waits for quiet queues; false when stopped meanwhile. With `in_flight`,
// a check is quiet only when no file job is in flight either: the queues
// are empty as soon as the workers have taken a first pass's files, and a
// first resolution run then, before they were written, left their calls
// across files unlinked until the next start.
bool wait_for_idle_queue(const EventRouter& events, StopSignal& stop, const IdleTiming& timing,
                         const JobsInFlight* in_flight = nullptr);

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
  const EventRouter& events;
  std::filesystem::path root;
  // The configuration's patterns alone: the snapshot reads the project's
  // ignore file when it is taken, since the watcher follows that file's
  // changes and the snapshot must list what the graph holds then.
  IgnorePatterns configured_patterns;
  const backend::Backend& backend;
  IdleTiming timing;
  // The file jobs the workers hold: their queues are empty as soon as
  // they have taken a burst's files, long before those are written. None:
  // the queues alone are looked at.
  const JobsInFlight* in_flight = nullptr;
  // What the linking of files just written made: the first resolution's
  // line, and each later one, count it with their own.
  LinkedWithFiles* linked_with_files = nullptr;
  // Told when a linking ends, so that answers stop saying the files
  // changed while no watcher ran are not linked yet.
  ChangesAtStart* changes_at_start = nullptr;
  // The workers' structure cache: which bytes each file's graph was taken
  // in from, for the snapshot. None: a file not written since the state
  // keeps the digest the state gave it.
  const indexing::StructureCache* cache = nullptr;
};

// Cross-file CALLS edges, then inheritance (embedded store only), then the
// cross-file taint edges when CV_TAINT_INTERPROC is on.
void resolve_across_files(const IdleInputs& inputs, StopSignal& stop);

// After the first resolution: rewriting a file replaces its edges, its
// calls into other files included, so whenever files were written since
// the last resolution (GRAPH_GENERATION moved) and the quiet checks in a
// row found the queue empty and no file written since the check before,
// resolve again. `resolved_at` is the generation
// taken just before the last resolution started. `snapshot_owed`: the
// state snapshot left out files handed over at the start (not written
// then); it is written again after the first resolution that began once
// all were. Runs until stopped.
void resolve_after_edits(const IdleInputs& inputs, StopSignal& stop, std::uint64_t resolved_at,
                         bool snapshot_owed = false);

// The quiet rule of resolve_after_edits: a check is quiet when the queue
// is empty (no event waits and no file job is in flight) and no file was
// written since the check before (the node
// generation did not move), not only when the queue happens to be empty at
// that moment. Edits a few hundred ms apart leave it empty at almost every
// check, and a run while they still came held the store's writer for
// hundreds of ms on a large tree: the next edit's write waited behind it.
//
// Writes that never pause (an agent editing file after file, a build
// writing generated sources) would hold the relinking off for as long as
// they last, and with it the callers of every name they and any burst
// before them defined: once `longest` checks have gone since the first
// write after the last relinking, the check says so whatever the writes
// do. The store's resolution goes in groups, so an edit's write then waits
// for one group, once per that many checks, not for the whole run.
//
// A burst (`burst` files or more written since the last relinking: a
// checkout, a generator's output, an agent's sweeping change) is over once
// one check finds the queue empty and at most two files written since the
// check before (an edit going on beside it): what other files call of its
// names is linked then, not after the pause a run of single edits needs,
// so that the callers of what it defined are right seconds after it, not
// when the editing stops.
class QuietChecks {
 public:
  QuietChecks(unsigned needed, std::uint64_t files_written, unsigned longest = 0, unsigned burst = 0)
      : needed_(needed), longest_(longest), burst_(burst), files_written_(files_written), written_at_(files_written) {}
  // True when this check completes `needed` quiet checks in a row, ends a
  // burst, or is the `longest`th since the first write the count saw (0: no
  // bound); the counts then start over.
  bool check(bool queue_empty, std::uint64_t files_written);

 private:
  bool relink();

  unsigned needed_;
  unsigned longest_;
  unsigned burst_;
  std::uint64_t files_written_;
  std::uint64_t written_at_;  // the count at the last relinking
  unsigned quiet_ = 0;
  unsigned since_write_ = 0;  // checks since the first write seen; 0 while none
};

// The whole task: the wait, the first resolution, the snapshot, then the
// embedding queue (on a thread of its own) beside the later resolutions.
void idle_work(IdleInputs inputs, StopSignal& stop);

}  // namespace watcher
