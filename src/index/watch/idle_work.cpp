// The watch loop's idle task; see idle_work.h.
#include "index/watch/idle_work.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <thread>

#include "backend/cross_file_calls.h"
#include "backend/env_flag.h"
#include "backend/graph_generation.h"
#include "backend/graph_location.h"
#include "base/added_test_time.h"
#include "base/output.h"
#include "index/ignore_patterns.h"
#include "index/index_state.h"
#include "index/interproc_refresh.h"
#include "index/link_report.h"
#include "index/quiet_index.h"
#include "index/snapshot_digests.h"
#include "index/source_collection.h"
#include "index/watch/edits_pause_hold.h"
#include "index/watch/embedding_queue.h"
#include "store/datalog_store.h"

namespace watcher {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool is_lock_error(std::string message) {
  std::transform(message.begin(), message.end(), message.begin(), [](unsigned char c) { return std::tolower(c); });
  return message.find("locked") != std::string::npos || message.find("busy") != std::string::npos;
}

// The store's file removed while it was open (its cache folder cleared,
// the project forgotten): a state written now would describe a graph that
// is no longer there, and would make the cleared folder again.
bool store_file_removed(const backend::Backend& graph) {
  const auto file = graph.graph_file();
  std::error_code ec;
  return file && !fs::exists(*file, ec) && !ec;
}

long long whole_seconds(Clock::duration duration) {
  return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

// What a snapshot recorded of the files handed over at the start.
enum class Snapshot { Failed, AllTakenIn, SomeLeft };

// Failed when the project's files cannot be listed (the task then ends).
// The files handed over at the start and not written yet keep the digests
// the state gave them before: a server stopped before it took them in
// would otherwise leave a state that calls them current while the graph
// still holds the old branch's, and the next start would find no change.
Snapshot write_snapshot(const IdleInputs& inputs) {
  if (store_file_removed(inputs.backend)) {
    base::eprint("Index state not recorded: the graph's store file was removed while it was open\n");
    return Snapshot::AllTakenIn;
  }
  auto collected = indexing::collect_source_files(
      inputs.root, indexing::load_ignore_patterns(inputs.root, inputs.configured_patterns));
  if (!collected) {
    base::eprint("Snapshot file collection failed: {}\n", collected.error().message());
    return Snapshot::Failed;
  }
  const fs::path state_file = indexing::index_state_file_path(backend::graph_file_path(inputs.root), inputs.root);
  // Where the marks end before the counts are read: a write marked after
  // this may be missing from them, and keeps its mark.
  const indexing::WrittenMarksReading marks = indexing::read_written_marks(state_file);
  // Kept by the store's writes from then on: the snapshot follows every
  // run of the resolver, and counting reads every key of both tables.
  if (auto* store = inputs.backend.embedded_store())
    if (auto kept = store->keep_counts(); !kept) base::eprint("Keeping the graph's counts failed: {}\n", kept.error().one_line());
  auto counts = inputs.backend.counts();
  if (!counts) return Snapshot::AllTakenIn;
  const std::set<std::string> left =
      inputs.changes_at_start ? inputs.changes_at_start->left() : std::set<std::string>{};
  // Before the digests are taken. Kept: the marks made since the reading
  // above, and those whose write had not ended whole then (a job under
  // way, or one that failed); dropped, a write cut short by a stop would
  // leave a graph the state calls current.
  std::set<std::string> kept = left;
  for (const auto& [key, digest] : marks.marked)
    if (!digest) kept.insert(key);
  indexing::restart_written_marks_since(state_file, marks.position, kept);
  // What the graph took in of each file, never the disk's bytes alone: a
  // file edited while its event waited (or its job was reading it) has
  // other bytes in the graph, and recorded at the disk's digest it was
  // current for the next start after a kill, which then kept its old
  // graph until the file changed again.
  std::vector<std::string> files;
  files.reserve(collected->size());
  for (const auto& file : *collected) files.push_back(file.key);
  indexing::save_snapshot_state(state_file, inputs.root, files, marks, left, inputs.cache,
                                static_cast<std::uint64_t>(counts->nodes), static_cast<std::uint64_t>(counts->edges));
  if (left.empty())
    base::eprint("Index state snapshot: {} files, {} nodes, {} edges\n", files.size(), counts->nodes, counts->edges);
  else
    base::eprint("Index state recorded for {} files, {} nodes, {} edges; {} files changed while no server ran are "
                 "not written yet and keep their earlier record\n",
                 files.size(), counts->nodes, counts->edges, left.size());
  return left.empty() ? Snapshot::AllTakenIn : Snapshot::SomeLeft;
}

// Tests hold the first snapshot until the file CVN_SNAPSHOT_GATE names
// exists, to make an edit land between the idle wait and the snapshot (on
// a large tree the resolution between them takes minutes). False when
// stopped meanwhile.
bool hold_snapshot_for_a_test(StopSignal& stop) {
  const char* gate = std::getenv("CVN_SNAPSHOT_GATE");
  if (gate == nullptr || *gate == '\0') return true;
  base::eprint("Index state snapshot held until {} exists\n", gate);
  for (std::error_code ec; !fs::exists(gate, ec);)
    if (!stop.sleep_for(std::chrono::milliseconds(10))) return false;
  return true;
}

bool nothing_under_way(const IdleInputs& inputs) {
  return inputs.events.empty() && (inputs.in_flight == nullptr || inputs.in_flight->count() == 0);
}

// Tests hold the take-in here, between its reading of the marks and its
// reading of the counts, until a write is marked after the reading (or the
// time runs out): as a write that lands there on a large tree, where the
// resolver's passes take seconds.
void hold_take_in_for_a_test(const fs::path& state_file, const indexing::WrittenMarksReading& reading,
                             StopSignal& stop) {
  const auto limit = base::added_test_time("CVN_SLOW_WRITTEN_TAKE_IN_MS");
  if (limit.count() == 0) return;
  base::eprint("Written files' take-in held after its reading of the marks\n");
  for (const auto until = Clock::now() + limit; Clock::now() < until;) {
    if (!stop.sleep_for(std::chrono::milliseconds(10))) return;
    const indexing::WrittenMarksPosition now = indexing::written_marks_position(state_file);
    if (now.inode != reading.position.inode || now.size != reading.position.size) return;
  }
}

// The files written since the snapshot, taken in as current once the edits
// have paused and their calls are linked: left marked, the next start took
// each for changed and indexed it again (every file of the project when
// they were a quarter of it). Only while no event waits and no file job is
// in flight. What is taken in is the marks read here whose writes ended
// whole, at the digest each was written from; the counts are read after
// them, so they hold those writes. A write that lands meanwhile keeps its
// mark: taken in at its disk's digest beside counts read before it, it
// left a state that a restart on the unchanged tree found short of edges,
// and relinked every call across files (minutes on the Linux tree).
void take_written_files_in(const IdleInputs& inputs, StopSignal& stop) {
  if (store_file_removed(inputs.backend)) return;
  if (!nothing_under_way(inputs)) return;
  const fs::path state_file = indexing::index_state_file_path(backend::graph_file_path(inputs.root), inputs.root);
  const indexing::WrittenMarksReading reading = indexing::read_written_marks(state_file);
  if (reading.marked.empty()) return;
  hold_take_in_for_a_test(state_file, reading, stop);
  if (stop.stop_requested()) return;
  auto counts = inputs.backend.counts();
  if (!counts || counts->nodes < 0 || counts->edges < 0) return;
  const std::size_t taken = indexing::take_whole_marks_in(
      state_file, inputs.root, reading, static_cast<std::uint64_t>(counts->nodes), static_cast<std::uint64_t>(counts->edges));
  if (taken > 0)
    base::eprint("Index state records {} files written since, {} nodes, {} edges\n", taken, counts->nodes,
                 counts->edges);
}

// After the snapshot the relinking, the inheritance and taint passes, and
// the linking of files' own calls go on adding and removing edges of files
// the state records as current; a start that finds no file changed takes
// fewer edges than recorded for links lost and relinks every call across
// files (minutes on the Linux tree). While no file was written since the
// snapshot the state's counts follow the store's, read after those passes
// committed. A stop before this leaves counts that cost the next start a
// relinking, never counts that hide a loss. A file still marked written
// (its marks not taken in yet: edits were under way) is taken in by the
// next start, which then does not compare the counts.
void keep_recorded_counts(const IdleInputs& inputs) {
  if (store_file_removed(inputs.backend)) return;
  const fs::path state_file = indexing::index_state_file_path(backend::graph_file_path(inputs.root), inputs.root);
  if (!indexing::written_since_state(state_file).empty()) return;
  auto counts = inputs.backend.counts();
  if (!counts || counts->nodes < 0 || counts->edges < 0) return;
  const indexing::IndexState state = indexing::load_index_state(state_file, inputs.root);
  if (state.last_index_at.empty()) return;
  const auto nodes = static_cast<std::uint64_t>(counts->nodes);
  const auto edges = static_cast<std::uint64_t>(counts->edges);
  if (state.node_count == nodes && state.edge_count == edges) return;
  indexing::save_index_state_with_hashes(state_file, inputs.root, state.file_hashes, nodes, edges);
  base::eprint("Index state counts follow the graph: {} nodes, {} edges (recorded {} and {})\n", nodes, edges,
               state.node_count, state.edge_count);
}

}  // namespace

std::string delay_text(std::chrono::milliseconds delay) {
  if (delay.count() % 1000 == 0) return fmt::format("{}s", delay.count() / 1000);
  return fmt::format("{}ms", delay.count());
}

bool wait_for_idle_queue(const EventRouter& events, StopSignal& stop, const IdleTiming& timing,
                         const JobsInFlight* in_flight) {
  Clock::time_point start = Clock::now();
  unsigned quiet = 0;
  for (;;) {
    if (!stop.sleep_for(timing.check_period)) return false;
    if (events.empty() && (in_flight == nullptr || in_flight->count() == 0)) {
      if (++quiet >= timing.quiet_checks) break;
    } else {
      quiet = 0;
    }
    if (Clock::now() - start >= timing.wait_limit) {
      base::eprint("Cross-file resolver: {} events still queued after {}s — resolving anyway, edges may be incomplete\n",
                   events.size(), whole_seconds(timing.wait_limit));
      break;
    }
  }
  base::eprint("Resolving cross-file CALLS edges (queue idle for {}s, total wait {}s)...\n", quiet,
               whole_seconds(Clock::now() - start));
  return true;
}

std::optional<std::size_t> resolve_with_retries(const std::function<base::Result<std::size_t>()>& resolve,
                                                const ResolverLines& lines, StopSignal& stop,
                                                const IdleTiming& timing) {
  for (unsigned attempt = 1;; ++attempt) {
    auto resolved = resolve();
    if (resolved) {
      if (!indexing::quiet_index()) base::eprint(fmt::runtime(lines.success), *resolved);
      return *resolved;
    }
    std::string message = resolved.error().message();
    if (!is_lock_error(message) || attempt > timing.max_retries) {
      base::eprint(fmt::runtime(lines.failure), message);
      return std::nullopt;
    }
    std::chrono::milliseconds delay = timing.first_retry_delay * (1LL << (attempt - 1));
    base::eprint(fmt::runtime(lines.retry), attempt, delay_text(delay));
    if (!stop.sleep_for(delay)) return std::nullopt;
  }
}

void resolve_across_files(const IdleInputs& inputs, StopSignal& stop) {
  // Before the run and between its groups, a run that met a burst of edits
  // waits for it to end, within the run's bound (the relinking's reads
  // beside the burst took the edits' share of the processors).
  std::optional<EditsPauseHold> held;
  if (inputs.in_flight != nullptr) {
    held.emplace(*inputs.in_flight, stop);
    held->run_begins();
    held->hold();
  }
  // Read before the run: only a run that began once every file changed
  // while no watcher ran was written has linked all their calls.
  const bool after_all_taken_in = inputs.changes_at_start && inputs.changes_at_start->reading().left == 0;
  // Summed over the attempts: the groups a failed attempt landed stay.
  backend::CallLinkCounts links;
  const bool resolved = resolve_with_retries(
                          [&]() -> base::Result<std::size_t> {
                            // Its groups' writes give way to an edit that asks for
                            // the writer (one held an edit 126 ms on the Linux tree).
                            std::function<bool()> give_way;
                            std::function<void()> wait_for_way;
                            if (inputs.in_flight != nullptr) {
                              give_way = [in_flight = inputs.in_flight] { return in_flight->edit_under_way(); };
                              wait_for_way = [in_flight = inputs.in_flight] {
                                (void)in_flight->wait_until_no_edit_under_way(kLongestLinkingYield);
                              };
                            }
                            auto linked = backend::resolve_cross_file_calls(
                                inputs.backend,
                                [&] {
                                  if (held) held->hold();
                                  return stop.stop_requested();
                                },
                                &links, give_way, wait_for_way);
                            if (!linked) return std::unexpected(linked.error());
                            return static_cast<std::size_t>(*linked);
                          },
                          {.retry = "Cross-file resolver: db locked (attempt {}), retrying in {}\n",
                           .failure = "Cross-file call resolution failed: {}\n",
                           .success = ""},  // the line below says more
                          stop, inputs.timing)
                          .has_value();
  // With what the file linking made since the last line: on a first pass
  // it links most of the calls, and this run's count alone said 0.
  if (resolved && !indexing::quiet_index()) {
    const backend::CallLinkCounts with_files =
        inputs.linked_with_files != nullptr ? inputs.linked_with_files->take() : backend::CallLinkCounts{};
    base::eprint("{}\n", indexing::call_resolution_line(links, with_files));
  }
  if (stop.stop_requested()) return;
  // Also after a failure: what is left due is the next run's, and answers
  // would otherwise say the files are being linked for as long as the
  // server runs.
  if (inputs.changes_at_start) inputs.changes_at_start->linked(after_all_taken_in);
  if (auto* store = inputs.backend.embedded_store()) {
    resolve_with_retries(
        [&]() -> base::Result<std::size_t> {
          std::size_t removed = 0;
          auto linked = store->resolve_inheritance(&removed);
          // Bases feed the hierarchy answers a kept copy of the graph gives;
          // no CALLS edge changed.
          if (linked && (*linked > 0 || removed > 0)) backend::bump_edge_generation_for_other_relations();
          return linked;
        },
        {.retry = "Inheritance resolver: db locked (attempt {}), retrying in {}\n",
         .failure = "Cross-file inheritance resolution failed: {}\n",
         .success = "Cross-file inheritance resolution: {} edges created\n"},
        stop, inputs.timing);
  } else if (!indexing::quiet_index()) {
    base::eprint("Cross-file inheritance resolution: {} edges created\n", 0);
  }
  if (stop.stop_requested() || !backend::env_flag_on("CV_TAINT_INTERPROC")) return;
  // After the calls: the taint edges are the functions', whichever file
  // holds them, and a clean index makes them last too.
  const auto began = Clock::now();
  indexing::InterprocRefreshCounts counts;
  auto changed = resolve_with_retries(
      [&]() -> base::Result<std::size_t> {
        auto refreshed = indexing::refresh_interproc_taint(inputs.backend, inputs.root);
        if (!refreshed) return std::unexpected(refreshed.error());
        counts = *refreshed;
        return refreshed->edges_added + refreshed->edges_removed;
      },
      {.retry = "Cross-file taint: db locked (attempt {}), retrying in {}\n",
       .failure = "Cross-file taint refresh failed: {}\n",
       .success = ""},  // the line below says more
      stop, inputs.timing);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
  if (changed && !indexing::quiet_index() && counts.edges_stood)
    base::eprint("Cross-file taint refresh: the stored edges stand, the graph is as the last refresh left it ({} ms)\n",
                 took);
  else if (changed && !indexing::quiet_index())
    base::eprint("Cross-file taint refresh: {} files read, {} parsed, {} edges added, {} removed in {} ms\n",
                 counts.files_read, counts.files_summarised, counts.edges_added, counts.edges_removed, took);
}

bool QuietChecks::check(bool queue_empty, std::uint64_t files_written) {
  const std::uint64_t written = files_written - files_written_;
  const bool quiet = queue_empty && written == 0;
  files_written_ = files_written;
  if (since_write_ > 0 || written > 0) ++since_write_;
  if (longest_ > 0 && since_write_ >= longest_) return relink();
  // A burst is over when the files written since the check before are no
  // more than one save's (two events) of an edit going on beside it.
  if (burst_ > 0 && queue_empty && written <= 2 && files_written - written_at_ >= burst_) return relink();
  if (!quiet) {
    quiet_ = 0;
    return false;
  }
  if (++quiet_ < needed_) return false;
  return relink();
}

bool QuietChecks::relink() {
  quiet_ = 0;
  since_write_ = 0;
  written_at_ = files_written_;
  return true;
}

void resolve_after_edits(const IdleInputs& inputs, StopSignal& stop, std::uint64_t resolved_at,
                         bool snapshot_owed) {
  QuietChecks quiet(inputs.timing.quiet_checks, backend::node_generation(), inputs.timing.longest_unlinked_checks,
                    inputs.timing.burst_files);
  while (stop.sleep_for(inputs.timing.check_period)) {
    const bool idle = inputs.events.empty() && (inputs.in_flight == nullptr || inputs.in_flight->count() == 0);
    if (!quiet.check(idle, backend::node_generation())) continue;
    std::uint64_t generation = backend::graph_generation();
    if (generation == resolved_at) continue;
    resolved_at = generation;
    // Read before the run, as the linking's own end is: the snapshot
    // records the handed files once a linking that began after them ends.
    const bool all_taken_in = !inputs.changes_at_start || inputs.changes_at_start->reading().left == 0;
    // Tests hold the relinking after edits back here (as a burst on a
    // large tree or a loaded machine holds it for seconds to minutes), so
    // that answers meet callers still due. A stop ends the wait.
    if (!stop.sleep_for(base::added_test_time("CVN_SLOW_RELINKING_MS"))) continue;
    resolve_across_files(inputs, stop);
    if (stop.stop_requested()) continue;
    if (snapshot_owed && all_taken_in)
      snapshot_owed = write_snapshot(inputs) == Snapshot::SomeLeft;
    else if (!snapshot_owed) {
      take_written_files_in(inputs, stop);
      keep_recorded_counts(inputs);
    }
  }
}

void idle_work(IdleInputs inputs, StopSignal& stop) {
  if (!wait_for_idle_queue(inputs.events, stop, inputs.timing, inputs.in_flight)) return;
  // Taken before resolving: a file written meanwhile is linked later.
  std::uint64_t resolved_at = backend::graph_generation();
  resolve_across_files(inputs, stop);
  // Tests hold the state back here (as a resolution of a large tree holds
  // it for minutes) to stop a server before it records the state.
  if (!stop.sleep_for(base::added_test_time("CVN_SLOW_INDEX_STATE_MS"))) return;
  if (!hold_snapshot_for_a_test(stop)) return;
  const Snapshot snapshot = write_snapshot(inputs);
  if (snapshot == Snapshot::Failed) return;

  std::thread embedding([&] { run_embedding_queue(inputs.root, inputs.backend, stop); });
  resolve_after_edits(inputs, stop, resolved_at, snapshot == Snapshot::SomeLeft);
  embedding.join();
}

}  // namespace watcher
