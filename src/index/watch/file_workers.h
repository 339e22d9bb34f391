// The file workers: each takes the jobs the event router (event_router.h)
// queued for it, always those of the same paths, so the events of one file
// apply in order while different files are processed in parallel. Each
// worker updates the structure cache, indexes created and modified files
// with the per-file pass and removes deleted ones from the graph.
//
// Removal order: the graph first, then the cache entry, and the entry goes
// only once the graph no longer holds the file. A create or modify of a
// file that no longer exists (the old name of a rename, a file deleted
// before its event was handled) is a removal.
//
// A path is read once it has settled. `git checkout`, `git merge` and
// editors that save by moving the old file away unlink a file and write it
// again; a removal applied in between took every link from other files
// into its functions with it (their callers marked due), and so did a read
// of the file made while its writer had written nothing yet, or part of
// it: those links came back only with the idle relinking, seconds later.
// So a file unlinked (a removal seen on disk), and a file made or written
// whose writer has not closed it yet, waits: until an event of the path
// that tells what it holds (its writer's close, a file moved in, a removal
// the watch's rules made), at the latest `settle_at_most` after the last
// removal seen (after the first write seen, for a writer that never
// closes); a removal seen meanwhile begins the wait again. Then the file is
// taken in as it is: a file written again is a change, its nodes replaced
// in one write, which keeps the links into the functions it still defines
// (and writes nothing when its text is the one last indexed); a file still
// gone is removed. A removal the watch's rules made (the file now ignored
// or inside build output) goes at once, the file still being there. At the
// end of the loop every path still waiting is taken in as it is.
// The events of a path that wait in the queue behind other files' jobs are
// one job (file_job_queue.h), so a worker far behind reads the file once,
// as its newest event finds it: held while a later write is under way,
// never read in the middle of it. A path whose wait ends while a newer
// event of it is still queued is taken in with that event. A read that a
// newer event of the file overtook (a write begun while it was read and
// parsed) writes nothing, and that event's job reads the file again; but
// at the settle bound a file is read as it is.
//
// A removal or a write that fails is kept by its worker and retried with a
// growing pause (1 s up to 30 s) until it succeeds or a newer event for the
// path supersedes it; when the loop ends, the worker makes one last attempt
// and logs what is left.
//
// On the embedded store a file's write commits its symbols first and its
// control-flow blocks and def-use variables after (file_index_pass.h); the
// second commit, a median of 35-130 ms on the Linux tree under load, held
// the store's writer right after the edit showed, so the next edit routed
// to that worker, or asking for the writer meanwhile, waited behind it. A
// worker keeps those rows due instead and writes them once no file job is
// in flight (nor in its own queue); a newer event of the file drops them,
// since its job writes the file whole again (the file is marked indexed
// only once its rows are all written). A worker keeps one file's rows due
// at most: in a burst the older is pushed out to the worker's writer of
// such rows, a thread of its own that writes them while the worker takes
// its next job (pushed_out_rows.h); rows still due after 2 s go there too,
// whatever is in flight. While that writer has no room, the worker keeps
// what it pushed out (writing it itself once no job is in flight) and goes
// on with its jobs; past four files' rows kept it lets the oldest go and
// reads those files again, whole, once no job is in flight (it waited for
// room there, and its next edits with it, for seconds on a busy disk). At
// the end of the loop every due file is written.
// Over all workers, the rows they and their writers hold are bounded in
// bytes too (held_rows_budget.h): past the budget a worker reads and
// parses no further file until there is room. It first hands its own rows
// to its writer of pushed-out rows, which writes them without any worker,
// so a worker never waits on rows only it would write, and every worker
// that waits holds none.
// The rest of the symbols' own write (their moved rows, edges and recorded
// calls rewritten for new lines, the symbols the file lost), which follows
// the commit of the edit's new symbols, gives way the same way: while
// another file's job is queued or parsing it is left due with the flow
// rows (rolled back when it had begun) and written first when they are.
// The file's own calls are linked once that rest is in.
//
// Once a worker's queue is empty, the files it wrote since it was last
// empty have their own calls into other files linked at once, after their
// writes have committed (readers see a file first, its links a moment
// later): handed to the loop's linking thread (own_call_links.h) when
// there is one, so the worker's next job never waits for them, else
// linked by the worker itself. A burst of 32 files or more (512 when the
// linking thread takes them) is left to the idle task's relinking. What
// other files call of the names they define waits for that relinking in
// any case (idle_work.h).
//
// Every 50 jobs counted over all workers, the worker that completed the
// job has the structure cache saved (a save writes only when it is dirty):
// by the cache flush task when the loop runs one, else itself.
//
// Threads: each worker is one thread (see blocking_queue.h); the workers
// share the Backend and the structure cache, which synchronise
// themselves, and the job counter, changed only atomically.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "index/structure_cache.h"
#include "index/watch/changes_at_start.h"
#include "index/watch/event_router.h"
#include "index/watch/file_event.h"
#include "index/watch/held_rows_budget.h"
#include "index/watch/jobs_in_flight.h"
#include "index/watch/own_call_links.h"
#include "index/watch/save_request.h"

namespace watcher {

struct WorkerShared {
  const backend::Backend& backend;
  indexing::StructureCache& cache;
  std::atomic<std::uint32_t>& jobs_done;
  // The flush task's, which then makes the save.
  SaveRequest* save_request = nullptr;
  // The linking thread's, which then links the files' own calls.
  OwedLinks* owed_links = nullptr;
  // Told what the worker's own linking made, for the idle task's line.
  LinkedWithFiles* linked_with_files = nullptr;
  // The router's count, which a job leaves once the worker is done
  // with it.
  JobsInFlight* in_flight = nullptr;
  // Told of each file taken in (written, removed, or left as it is for
  // good), so that answers stop saying it is being re-indexed; a file kept
  // for a retry is told once the retry succeeds.
  ChangesAtStart* changes_at_start = nullptr;
  // The bytes of rows all the watch's workers hold while the rows wait for
  // the writer (held_rows_budget.h); none: only the counts bound them.
  HeldRowsBudget* held_rows = nullptr;
  // The longest a file's flow rows wait for the jobs in flight.
  std::chrono::milliseconds flow_rows_wait{2000};
  // The longest a path unlinked or still being written waits to settle
  // (see above); zero: taken in at once.
  std::chrono::milliseconds settle_at_most{2000};
  // The index state file: each file is marked there as written before its
  // write (see mark_written_since_state). Empty: no marks.
  std::filesystem::path state_file;
};

// Runs until its job queue is closed and empty.
void file_worker(std::size_t number, JobQueue& jobs, WorkerShared shared);

}  // namespace watcher
