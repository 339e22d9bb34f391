// The automatic index run; see auto_index.h.
#include "index/auto_index.h"

#include "backend/graph_generation.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include <spdlog/spdlog.h>

#include "backend/cross_file_calls.h"
#include "backend/env_flag.h"
#include "backend/graph_location.h"
#include "base/added_test_time.h"
#include "base/freed_memory.h"
#include "base/thread_priority.h"
#include "base/output.h"
#include "base/start_trace.h"
#include "base/state_files.h"
#include "index/build_configuration_file.h"
#include "index/content_digest.h"
#include "index/ignore_patterns.h"
#include "index/link_report.h"
#include "index/link_repair.h"
#include "index/index_pool.h"
#include "index/interproc_refresh.h"
#include "index/gitignore.h"
#include "index/project_passes.h"
#include "index/quiet_index.h"
#include "index/left_out_summary.h"
#include "index/script_language.h"
#include "index/source_collection.h"
#include "index/source_file_read.h"
#include "index/stored_path.h"
#include "index/structure_cache.h"
#include "index/walk_filters.h"
#include "store/datalog_store.h"

namespace indexing {

namespace fs = std::filesystem;

namespace {

constexpr double kFullReindexShare = 0.25;

void say(const std::string& line) { base::write_stderr_escaped(line); }
void inform(const std::string& line) {
  if (!quiet_index()) say(line);
}

// A run's summary names the files the graph lacks, so that a gap in it
// (a file of Latin-1 comments) is never silent.
void tell_left_out(const StructureCache& cache) {
  if (std::string line = left_out_summary(cache.left_out_files()); !line.empty()) inform(line + "\n");
}

std::size_t change_count(const ChangeSet& changes) {
  return changes.added.size() + changes.modified.size() + changes.deleted.size();
}

// The stored graph's files that the walk no longer yields (deleted, moved
// or now ignored): their graphs must go, or a full index would keep them.
std::vector<std::string> vanished_graph_files(const backend::Backend& backend, const fs::path& root,
                                              const std::vector<PoolFile>& files) {
  std::vector<std::string> vanished;
  auto stored = backend.file_paths();
  if (!stored) return vanished;
  std::set<std::string> collected;
  for (const auto& file : files) collected.insert(file.key);
  for (const auto& path : *stored) {
    std::string key = stored_path_form(path, root);
    // Only source files under this root; side nodes without a file of
    // their own are not the walk's business.
    // (A script of no extension is one while its first line says so; one
    // deleted is the index state's to remove.)
    if (!key.starts_with("./") || language_of_file(path_name(key), root / key.substr(2)) == parser::Language::Unknown)
      continue;
    if (!collected.contains(key)) vanished.push_back(path);
  }
  return vanished;
}

// Runs `work` on a thread of its own, or here and now when no thread can
// be started; the future holds its result either way.
template <typename Work>
auto in_background(Work work) -> std::future<std::invoke_result_t<Work&>> {
  auto shared = std::make_shared<Work>(std::move(work));
  try {
    return std::async(std::launch::async, [shared] { return (*shared)(); });
  } catch (const std::system_error&) {
    std::promise<std::invoke_result_t<Work&>> done;
    done.set_value((*shared)());
    return done.get_future();
  }
}

// in_background for a pass whose working set is large: the pages it freed
// go back to the system when it ends. A thread's arena keeps what it freed
// for that thread alone, so without a trim the orphan sweep's, the
// inheritance's and the call resolution's working sets (1.7 GB together
// on the Linux tree) stayed counted under the passes after them: the edge
// index's build and the call graph a serving process reads again once the
// resolved edges land, which took the server to 4.6 GB.
template <typename Work>
auto in_background_trimmed(Work work) {
  return in_background([work = std::move(work)]() mutable {
    auto result = work();
    base::give_back_freed_memory();
    return result;
  });
}

// `quiet_when_none`: a run that linked nothing says nothing (a run that
// found no change only finishes what an earlier one left due). The links
// it removed (of calls and of bases) are returned: old links of sources
// that were due, which their relinking no longer makes.
std::uint64_t resolve_across_files(const backend::Backend& backend, bool quiet_when_none = false) {
  // Inheritance links wait in the store until resolved here, before the
  // run ends, or by a later run.
  // The two resolvers write edges of different relations, and neither
  // reads what the other writes (the calls take a class's bases from the
  // markers its file wrote, not from the links the inheritance run ties
  // them with), so the outcome does not depend on their order:
  // inheritance resolves on a thread of its own meanwhile.
  std::optional<std::future<base::Result<std::size_t>>> inheritance;
  std::size_t bases_removed = 0;
  if (auto* store = backend.embedded_store())
    inheritance = in_background_trimmed([store, &bases_removed] { return store->resolve_inheritance(&bases_removed); });
  backend::CallLinkCounts counts;
  if (auto calls = backend::resolve_cross_file_calls(backend, {}, &counts); !calls)
    say(fmt::format("Cross-file call resolution failed: {}\n", calls.error().message()));
  else if (counts.created > 0 || counts.removed > 0 || !quiet_when_none)
    inform(call_resolution_line(counts) + "\n");
  if (!inheritance) return counts.removed;
  auto bases = inheritance->get();
  if (!bases) {
    say(fmt::format("Cross-file inheritance resolution failed: {}\n", bases.error().message()));
  } else if (*bases > 0 || bases_removed > 0 || !quiet_when_none) {
    std::string line = fmt::format("Cross-file inheritance resolution: {} edges created", *bases);
    if (bases_removed > 0) line += fmt::format(", {} removed", bases_removed);
    inform(line + "\n");
  }
  return counts.removed + bases_removed;
}

// The digest of a file the pool left out unread for its size, when the
// bytes on disk are still over the limit (one read): the graph stands for
// those too. None when they are not: the file may have shrunk since, and
// recorded at their digest it would be current for the next run while
// the graph holds nothing of it.
std::optional<std::string> digest_if_over_size(const fs::path& path) {
  auto bytes = read_source_file(path, UINT64_MAX);  // a FIFO named so since is not waited on
  if (!bytes || bytes->size() <= max_file_bytes()) return std::nullopt;
  return blake3_hex(*bytes);
}

// The digests the new state records, each of the bytes the graph took in
// (never a second reading of the disk on its own, which recorded a file
// changed during the run as current): the parsed bytes' digest for every
// written file, and for a file left out, that of the bytes it was left
// out for; none for a file whose write failed (so the next run offers it
// again); otherwise the digest change detection took, or that of a file
// still over the size limit.
std::map<std::string, std::string> recorded_digests(const std::vector<PoolFile>& files, const PoolResult& pool,
                                                    const std::map<std::string, std::string>& detected) {
  std::map<std::string, std::string> hashes;
  for (const auto& file : files) {
    if (auto written = pool.written_hashes.find(file.key); written != pool.written_hashes.end()) {
      hashes[file.key] = written->second;
      continue;
    }
    if (pool.failed_writes.contains(file.key)) continue;
    if (auto left_out = pool.left_out_hashes.find(file.key); left_out != pool.left_out_hashes.end()) {
      hashes[file.key] = left_out->second;
      continue;
    }
    if (auto seen = detected.find(file.key); seen != detected.end()) {
      hashes[file.key] = seen->second;
      continue;
    }
    if (auto over = digest_if_over_size(file.disk_path)) hashes[file.key] = *over;
  }
  return hashes;
}

struct RunContext {
  const backend::Backend& backend;
  fs::path root;
  const backend::WatchConfig& config;
  std::vector<PoolFile> files;
  fs::path state_file;
  // The index state and the structure file are written (a graph read once
  // and dropped needs neither).
  bool keep_records = true;
  IndexProgress* progress = nullptr;
  // Where given, a run that writes a known set of files (the changed
  // ones) lists them here, for the move of the graph generation at its
  // end to name them; left empty (none) by a run over every file.
  std::optional<std::set<std::string>>* written_files = nullptr;
};

// The stored forms of the files a run writes or drops.
std::set<std::string> stored_forms(const std::vector<PoolFile>& files, const std::vector<std::string>& dropped) {
  std::set<std::string> keys(dropped.begin(), dropped.end());
  for (const PoolFile& file : files) keys.insert(file.key);
  return keys;
}

void enter_phase(const RunContext& run, IndexProgress::Phase phase) {
  if (run.progress != nullptr) run.progress->set_phase(phase);
}

base::Status save_state(const RunContext& run, const PoolResult& pool,
                        const std::map<std::string, std::string>& detected) {
  if (!run.keep_records) return {};
  const base::Result<backend::GraphCounts> counts = run.backend.counts();
  if (!counts) return std::unexpected(counts.error());
  save_index_state_with_hashes(run.state_file, run.root, recorded_digests(run.files, pool, detected),
                               static_cast<std::uint64_t>(counts->nodes), static_cast<std::uint64_t>(counts->edges));
  return {};
}

// Records, while the pool writes, the files stored so far on top of
// `earlier` (digests of files the run leaves as they are), so that a run
// stopped part-way (a session ended, Ctrl-C, a kill) leaves a state the
// next run goes on from. None when the run keeps no records.
PoolCheckpoint checkpoint_of(const RunContext& run, std::map<std::string, std::string> earlier) {
  if (!run.keep_records) return {};
  return [&run, earlier = std::move(earlier)](const PoolResult& pool) {
    std::map<std::string, std::string> hashes = earlier;
    for (const auto& [key, hash] : pool.written_hashes) hashes[key] = hash;
    save_incomplete_index_state(run.state_file, run.root, hashes);
  };
}

// The secondary indexes of a graph the pool loaded in bulk, built once the
// writes after the pool are done, or when the run leaves early (an open
// would otherwise find them missing and build them then).
class PendingIndexBuild {
 public:
  PendingIndexBuild(const backend::Backend& backend, bool pending)
      : store_(pending ? backend.embedded_store() : nullptr) {}
  PendingIndexBuild(const PendingIndexBuild&) = delete;
  PendingIndexBuild& operator=(const PendingIndexBuild&) = delete;
  ~PendingIndexBuild() { build(); }

  bool pending() const { return store_ != nullptr; }

  // Nothing after the pool writes nodes: their indexes are built first,
  // while the resolvers and the sweep read on readers, and only the edge
  // index waits for the edges they write.
  void build_node_indexes() {
    if (store_ == nullptr) return;
    if (auto built = store_->build_node_indexes(); !built)
      say(fmt::format("Building the graph's indexes failed: {}\n", built.error().message()));
  }

  // Once the resolvers have written: the edges into a node (its callers)
  // are read through the index on targets from then on, rather than by a
  // pass over every edge until the whole build is done.
  void build_edge_target_index() {
    if (store_ == nullptr) return;
    if (auto built = store_->build_edge_target_index(); !built)
      say(fmt::format("Building the graph's indexes failed: {}\n", built.error().message()));
  }

  void build() {
    if (store_ == nullptr) return;
    if (auto built = store_->end_bulk_load(); !built)
      say(fmt::format("Building the graph's indexes failed: {}\n", built.error().message()));
    store_ = nullptr;
  }

 private:
  datalog_store::DatalogStore* store_;
};

// The load's WAL (gigabytes on a large tree) copied into the file and
// emptied before the run says it is done: a server ended then (its client
// gone once the index was in) left it for the next start to read again
// whole, 1.6 s of its first answer on the Linux tree. The background copy
// runs beside the passes after the linking, so little is left by now;
// nothing edits meanwhile, as the watcher starts after the run.
void empty_wal_after_load(const backend::Backend& backend) {
  auto* store = backend.embedded_store();
  if (store == nullptr) return;
  const auto began = std::chrono::steady_clock::now();
  auto emptied = store->empty_wal_after_load();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  if (!emptied)
    spdlog::info("The load's WAL was not emptied: {}", emptied.error().one_line());
  else
    spdlog::info("The load's WAL {} in {} ms", *emptied ? "copied and emptied" : "copied (still in use)", took.count());
}

base::Result<std::uint64_t> full_index_steps(const RunContext& run, bool fresh,
                                             const std::map<std::string, std::string>& detected,
                                             const std::map<std::string, std::string>& current) {
  StructureCache cache(run.root, run.config.ignore_patterns);
  if (run.keep_records) {
    if (auto loaded = cache.load_or_scan_structure(); !loaded) return std::unexpected(loaded.error());
    // A structure file that lists none of some files the run indexes (one
    // left while the ignore rules left them out) is not found stale by the
    // files it lists: the run's marks of those files would go nowhere, and
    // the watcher's first check would take each for a new file and index
    // it again (the whole tree, once its rules let every file in).
    const bool unlisted =
        std::ranges::any_of(run.files, [&](const PoolFile& file) { return !cache.lists_file(file.key); });
    if (unlisted)
      if (auto rescanned = cache.rescan_structure(); !rescanned) return std::unexpected(rescanned.error());
  }
  if (!fresh)
    for (const auto& path : vanished_graph_files(run.backend, run.root, run.files))
      if (run.backend.delete_file(path)) cache.remove_file_entry(path);
  // The cross-file taint pass at the end takes the function summaries the
  // parser threads make of each file, instead of parsing every file again.
  const bool interproc = backend::env_flag_on("CV_TAINT_INTERPROC");
  // Into an empty graph the pool loads without the secondary indexes and
  // leaves them to be built here: the node indexes while the sweep and the
  // resolvers search, the edge index once they have written, so their
  // writes skip its upkeep too.
  PoolResult pool = index_worker_progress(run.files, run.backend, cache,
                                          fresh ? PoolWrites::IntoEmptyGraph : PoolWrites::Replacing,
                                          /*taint_summaries=*/interproc,
                                          /*defer_index_build=*/true, run.progress, checkpoint_of(run, current));
  enter_phase(run, IndexProgress::Phase::Linking);
  // The parser threads' results are written and freed; the allocator would
  // keep their pages (GBs on a large tree) under the resolvers' own peak.
  base::give_back_freed_memory();
  PendingIndexBuild indexes(run.backend, pool.index_build_pending);
  // The sweep removes, by their keys, the edges without a source node its
  // search found, and the resolvers add edges to real nodes: neither
  // changes what the other reads or writes, so the outcome is the same in
  // any order. Both search on readers, needing no index, beside the writer
  // building the node indexes; their writes then wait for the writer.
  std::optional<std::future<base::Status>> sweep;
  if (fresh)
    if (auto* store = run.backend.embedded_store())
      sweep = in_background_trimmed([store] { return store->sweep_orphan_edges_by_reader(); });
  auto resolved = in_background_trimmed([&backend = run.backend] {
    resolve_across_files(backend);
    return true;
  });
  indexes.build_node_indexes();
  // The structure file is written while the resolved edges are: the
  // writer is theirs now.
  if (run.keep_records)
    if (auto saved = cache.persist_structure(); !saved) return std::unexpected(saved.error());
  resolved.get();
  // The taint pass reads only the stored file paths, which the sweep and
  // the resolvers leave as they are (they write edges alone): it plans on a
  // thread of its own beside the edge index's build, and writes at the end
  // as before. Not beside the resolution: on a large tree the two hold
  // gigabytes each at their peaks.
  std::optional<std::future<base::Result<InterprocPlan>>> taint_plan;
  if (interproc)
    taint_plan = in_background([&backend = run.backend, root = run.root, known = std::move(pool.taint_summaries),
                                &digests = pool.written_hashes]() mutable {
      return plan_interproc_refresh(backend, root, std::move(known), digests);
    });
  indexes.build_edge_target_index();
  if (sweep)
    if (auto swept = sweep->get(); !swept) say(fmt::format("Orphan edge sweep failed: {}\n", swept.error().message()));
  if (!fresh) propagation_alert(pool.signature_changes, run.backend);
  indexes.build();
  if (auto patterns = recompute_patterns(run.backend, run.root); !patterns)
    say(fmt::format("Pattern recompute failed: {}\n", patterns.error().message()));
  if (taint_plan) {
    auto planned = taint_plan->get();
    auto taint = planned ? write_interproc_refresh(run.backend, std::move(*planned))
                         : base::Result<InterprocRefreshCounts>(std::unexpected(planned.error()));
    if (!taint) say(fmt::format("Cross-file taint pass failed: {}\n", taint.error().message()));
  }
  // Saved complete only once the passes after the linking have written: a
  // run stopped during them leaves its progress record, and the next start
  // goes on with it (and runs them) instead of taking the graph as whole.
  // The counts are the graph's after those passes too: a later start takes
  // fewer edges than recorded for links lost, and a count read before the
  // passes' own rows would hide a loss as large as they are.
  if (auto saved = save_state(run, pool, detected); !saved) return std::unexpected(saved.error());
  if (pool.index_build_pending) empty_wal_after_load(run.backend);
  inform(fmt::format("Indexing complete: {} files indexed\n", pool.files_written));
  tell_left_out(cache);
  return pool.files_written;
}

// `current`: digests of files the graph already holds as they are on disk
// (found unchanged since the last complete index). The run writes them
// again all the same, but its progress record names them from the start:
// stopped part-way, the next start goes on with the files still due
// rather than with every file it has not written yet.
base::Result<std::uint64_t> full_index(const RunContext& run, std::string_view label, bool fresh,
                                       const std::map<std::string, std::string>& detected,
                                       const std::map<std::string, std::string>& current = {}) {
  say(fmt::format("{} project ({} files)...\n", label, run.files.size()));
  // Into an empty graph every file is written by this build, each with the
  // records of its calls: said at once, so that a run stopped part-way
  // leaves a graph the next run may go on with rather than index again.
  if (fresh && run.keep_records)
    if (auto* store = run.backend.embedded_store()) (void)store->set_links_recorded();
  auto indexed = full_index_steps(run, fresh, detected, current);
  // Every file the walk found was written again: each one's calls are
  // recorded now, whatever an older build left.
  if (indexed)
    if (auto* store = run.backend.embedded_store())
      if (auto recorded = store->set_links_recorded(); !recorded)
        say(fmt::format("Recording the graph's link records failed: {}\n", recorded.error().message()));
  return indexed;
}

// What a second pool of one run adds to the first's result.
void merge_pool_result(PoolResult& into, PoolResult&& from) {
  into.files_written += from.files_written;
  std::move(from.signature_changes.begin(), from.signature_changes.end(), std::back_inserter(into.signature_changes));
  into.written_hashes.merge(from.written_hashes);
  into.left_out_hashes.merge(from.left_out_hashes);
  into.failed_writes.merge(from.failed_writes);
  into.taint_summaries.merge(from.taint_summaries);
}

// The files an index run goes on with: those the graph holds no file of
// are only added, the others written again.
struct ResumedFiles {
  std::vector<PoolFile> new_files;
  // Digests of the files left as they are, for the state kept up to date
  // as the files are written (see checkpoint_of).
  std::map<std::string, std::string> unchanged;
};

// Marks a file the graph holds at `digest` (BLAKE3, as change detection
// took it) as indexed, with the cache's digest of the same bytes, when its
// bytes on disk are still those (one read). Marked from a second read
// alone, a file edited since the check was indexed for the cache at its
// new bytes while the graph held the old ones, and neither the watcher's
// first look nor its snapshot took it for changed.
void mark_indexed_if_still(StructureCache& cache, const fs::path& root, const std::string& key,
                           const std::string& digest) {
  if (!cache.needs_reindex(key)) return;
  auto bytes = read_source_file(root / key.substr(2), UINT64_MAX);
  if (bytes && blake3_hex(*bytes) == digest) cache.mark_indexed_with_digest(key, bytes_digest(*bytes));
}

// Rewrites the graphs of `to_index` (and adds those of `resumed`'s new
// files) and drops those of `deleted` (stored forms), then links calls and
// inheritance across files again.
base::Result<PoolResult> rewrite_files(const RunContext& run, const std::vector<PoolFile>& to_index,
                                       const std::vector<std::string>& deleted,
                                       const std::map<std::string, std::string>& digests,
                                       const ResumedFiles* resumed = nullptr) {
  StructureCache cache(run.root, run.config.ignore_patterns);
  if (run.keep_records)
    if (auto loaded = cache.load_or_scan_structure(); !loaded) return std::unexpected(loaded.error());
  // The cache entry goes only once the graph no longer holds the file, so a
  // failed removal is tried again by the next run.
  for (const auto& key : deleted)
    if (run.backend.delete_file(key)) cache.remove_file_entry(key);
  // The written files' function summaries go to the cross-file taint
  // refresh at the end, which then parses only what else changed.
  const bool taint = backend::env_flag_on("CV_TAINT_INTERPROC");
  PoolResult pool;
  if (resumed != nullptr)
    pool = index_worker_progress(resumed->new_files, run.backend, cache, PoolWrites::NewFiles,
                                 taint, /*defer_index_build=*/false, run.progress,
                                 checkpoint_of(run, resumed->unchanged));
  // The files the stopped run wrote are indexed as they are now, though
  // that run kept no structure file: marked so, the watcher's first look
  // does not take them for changed.
  if (resumed != nullptr)
    for (const auto& [key, digest] : resumed->unchanged) mark_indexed_if_still(cache, run.root, key, digest);
  std::map<std::string, std::string> kept;
  if (resumed != nullptr) {
    kept = resumed->unchanged;
    for (const auto& [key, hash] : pool.written_hashes) kept[key] = hash;
  }
  merge_pool_result(pool, index_worker_progress(to_index, run.backend, cache, PoolWrites::Replacing,
                                                taint, /*defer_index_build=*/false,
                                                run.progress,
                                                resumed ? checkpoint_of(run, std::move(kept)) : PoolCheckpoint()));
  enter_phase(run, IndexProgress::Phase::Linking);
  if (run.keep_records)
    if (auto saved = cache.persist_structure(); !saved) return std::unexpected(saved.error());
  resolve_across_files(run.backend);
  propagation_alert(pool.signature_changes, run.backend);
  if (taint)
    if (auto refreshed = refresh_interproc_taint(run.backend, run.root, std::move(pool.taint_summaries),
                                                 pool.written_hashes);
        !refreshed)
      say(fmt::format("Cross-file taint pass failed: {}\n", refreshed.error().message()));
  // A resumed index saves its state once its own passes have run too.
  if (resumed == nullptr) {
    if (auto saved = save_state(run, pool, digests); !saved) return std::unexpected(saved.error());
    inform(fmt::format("Incremental reindex complete: {} files reindexed\n", pool.files_written));
  }
  tell_left_out(cache);
  return pool;
}

// The structure file went while the graph stayed (the project's .cvn
// folder removed, a `git clean -x`) and the run found no change: the files
// are as the graph holds them. Marked so, the watcher's first look does not
// take every file for new and index it again once this run has said it is
// done, taking each file's links across files out of the graph until it
// links them once more (minutes of a graph short of its links on a large
// tree). A structure file that is there is left to the watcher's check.
void mark_current_when_structure_lost(const RunContext& run, const std::vector<std::string>& unchanged,
                                      const std::map<std::string, std::string>& digests) {
  if (!run.keep_records) return;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(structure_file_path(run.root), ec))) return;
  StructureCache cache(run.root, run.config.ignore_patterns);
  if (auto loaded = cache.load_or_scan_structure(); !loaded) {
    spdlog::warn("The structure cache was not rebuilt: {}", loaded.error().one_line());
    return;
  }
  for (const auto& key : unchanged)
    if (auto digest = digests.find(key); digest != digests.end())
      mark_indexed_if_still(cache, run.root, key, digest->second);
  if (auto saved = cache.persist_structure(); !saved)
    spdlog::warn("The rebuilt structure cache was not saved: {}", saved.error().one_line());
}

base::Result<std::uint64_t> incremental_index(const RunContext& run, const DetectedChanges& detected) {
  std::vector<PoolFile> to_index;
  for (const auto& key : detected.changes.added)
    to_index.push_back(PoolFile{.disk_path = run.root / key.substr(2), .key = key});
  for (const auto& key : detected.changes.modified)
    to_index.push_back(PoolFile{.disk_path = run.root / key.substr(2), .key = key});
  if (run.written_files != nullptr) *run.written_files = stored_forms(to_index, detected.changes.deleted);
  auto pool = rewrite_files(run, to_index, detected.changes.deleted, detected.digests);
  if (!pool) return std::unexpected(pool.error());
  std::vector<std::string> dirty = detected.changes.added;
  dirty.insert(dirty.end(), detected.changes.modified.begin(), detected.changes.modified.end());
  dirty.insert(dirty.end(), detected.changes.deleted.begin(), detected.changes.deleted.end());
  mark_bio_dirty(run.root, dirty);
  return pool->files_written;
}

// The changes left to a caller that takes them in file by file (see
// auto_index's `hand_over`): nothing is written here but the marks that
// the rewrite would leave beside the graph.
base::Result<std::uint64_t> hand_changes_over(const RunContext& run, const DetectedChanges& detected,
                                              ChangeSet& hand_over) {
  inform(fmt::format("Handing {} changed files to the watcher\n", change_count(detected.changes)));
  hand_over = detected.changes;
  hand_over.unchanged.clear();
  // A lost structure file would make the watcher take every unchanged file
  // for new as well.
  mark_current_when_structure_lost(run, detected.changes.unchanged, detected.digests);
  std::vector<std::string> dirty = hand_over.added;
  dirty.insert(dirty.end(), hand_over.modified.begin(), hand_over.modified.end());
  dirty.insert(dirty.end(), hand_over.deleted.begin(), hand_over.deleted.end());
  mark_bio_dirty(run.root, dirty);
  return 0;
}

// Goes on with an index that was stopped part-way: the files its state
// lacks (or that changed since) are written, those gone are dropped, with
// any file of the graph the walk no longer finds, and every link is made
// as a complete index makes it (what the stopped run left due).
base::Result<std::uint64_t> resume_index(const RunContext& run, const DetectedChanges& detected) {
  const ChangeSet& changes = detected.changes;
  inform(fmt::format("Resuming an index that was stopped part-way: {} of {} files left\n",
                     changes.added.size() + changes.modified.size(), run.files.size()));
  // Most files left are not in the graph at all, and adding them costs a
  // fraction of writing them again; a file stored after the last record
  // of the stopped run, or changed since, is written again.
  std::set<std::string> stored;
  if (auto paths = run.backend.file_paths())
    for (const auto& path : *paths) stored.insert(stored_path_form(path, run.root));
  ResumedFiles resumed;
  std::vector<PoolFile> to_index;
  for (const auto* keys : {&changes.added, &changes.modified})
    for (const auto& key : *keys) {
      PoolFile file{.disk_path = run.root / key.substr(2), .key = key};
      (stored.contains(key) ? to_index : resumed.new_files).push_back(std::move(file));
    }
  std::set<std::string> deleted(changes.deleted.begin(), changes.deleted.end());
  for (const auto& path : vanished_graph_files(run.backend, run.root, run.files)) deleted.insert(path);
  for (const auto& key : changes.unchanged)
    if (auto digest = detected.digests.find(key); digest != detected.digests.end())
      resumed.unchanged.emplace(key, digest->second);
  auto pool = rewrite_files(run, to_index, {deleted.begin(), deleted.end()}, detected.digests, &resumed);
  if (!pool) return std::unexpected(pool.error());
  if (auto patterns = recompute_patterns(run.backend, run.root); !patterns)
    say(fmt::format("Pattern recompute failed: {}\n", patterns.error().message()));
  if (auto saved = save_state(run, *pool, detected.digests); !saved) return std::unexpected(saved.error());
  inform(fmt::format("Incremental reindex complete: {} files reindexed\n", pool->files_written));
  return pool->files_written;
}

}  // namespace

namespace {

// Every file's digest, in the files' order. Reading and hashing the whole
// tree is nearly all a no-change run does, so the files are shared out over
// the machine's processors.
std::vector<std::optional<std::string>> file_digests(const std::vector<PoolFile>& files, IndexProgress* progress) {
  std::vector<std::optional<std::string>> digests(files.size());
  constexpr std::size_t kFilesPerThread = 64;
  const std::size_t threads =
      std::clamp<std::size_t>(files.size() / kFilesPerThread, 1, std::max<std::size_t>(available_cpus(), 1));
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++) {
      digests[i] = index_file_hash(files[i].disk_path);
      if (progress != nullptr) progress->count_checked();
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      // Hashing every file of a large tree takes seconds of every core; a
      // restarted server answers its first calls meanwhile, and those (and
      // the user's editor) come first.
      helpers.emplace_back([&] {
        base::lower_own_priority();
        work();
      });
    } catch (const std::system_error&) {
      break;  // fewer threads: this one still hashes whatever is left
    }
  }
  work();
  for (auto& helper : helpers) helper.join();
  return digests;
}

}  // namespace

namespace {

// Tests stand for a large tree's look for changes (seconds of reading
// every file) with this many milliseconds more.
void stand_for_slow_change_check() { base::stand_for_slow_step("CVN_SLOW_CHANGE_CHECK_MS"); }

}  // namespace

DetectedChanges detect_changes(const std::vector<PoolFile>& files, const IndexState& state,
                               IndexProgress* progress) {
  DetectedChanges out;
  std::set<std::string> current;
  if (progress != nullptr) progress->begin_checking(files.size());
  stand_for_slow_change_check();
  const auto digests = file_digests(files, progress);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const PoolFile& file = files[i];
    current.insert(file.key);
    ++out.changes.total;
    const auto& digest = digests[i];
    if (!digest) continue;
    out.digests[file.key] = *digest;
    auto known = state.file_hashes.find(file.key);
    if (known == state.file_hashes.end())
      out.changes.added.push_back(file.key);
    else if (known->second == *digest)
      out.changes.unchanged.push_back(file.key);
    else
      out.changes.modified.push_back(file.key);
  }
  for (const auto& [key, hash] : state.file_hashes)
    if (!current.contains(key)) out.changes.deleted.push_back(key);
  return out;
}

void count_as_changed(DetectedChanges& detected, const IndexState& state, const std::vector<std::string>& keys,
                      const fs::path& root) {
  if (keys.empty()) return;
  const std::set<std::string> named(keys.begin(), keys.end());
  ChangeSet& changes = detected.changes;
  std::size_t counted_before = 0;
  for (auto* list : {&changes.added, &changes.modified, &changes.unchanged})
    counted_before += static_cast<std::size_t>(std::erase_if(*list, [&](const std::string& key) { return named.contains(key); }));
  std::erase_if(changes.deleted, [&](const std::string& key) { return named.contains(key); });
  std::size_t counted_after = 0;
  for (const std::string& key : named) {
    detected.digests.erase(key);
    std::error_code ec;
    const bool on_disk = key.starts_with("./") && fs::is_regular_file(fs::symlink_status(root / key.substr(2), ec));
    const bool known = state.file_hashes.contains(key);
    if (on_disk) {
      (known ? changes.modified : changes.added).push_back(key);
      ++counted_after;
    } else if (known) {
      changes.deleted.push_back(key);
    }
  }
  // Each file read is counted in the total once, as before.
  changes.total = changes.total - counted_before + counted_after;
}

void mark_bio_dirty(const fs::path& root, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  std::string lines;
  for (const auto& path : paths) lines += path + '\n';
  (void)base::append_state_file(root, "bio_dirty.txt", lines);
}

}  // namespace indexing

namespace backend {
namespace {

base::Result<std::uint64_t> run_auto_index(const Backend& backend, const WatchConfig& config,
                                           indexing::IndexProgress* progress, indexing::ChangeSet* hand_over,
                                           const BesideChangeCheck* beside,
                                           std::optional<std::set<std::string>>& written_files) {
  using namespace indexing;
  if (progress != nullptr) progress->set_phase(IndexProgress::Phase::Detecting);
  start_trace::mark("change check begun");
  std::error_code ec;
  fs::path root = fs::absolute(config.root, ec).lexically_normal();
  if (ec) root = config.root;
  IgnorePatterns patterns = load_ignore_patterns(root, config.ignore_patterns);
  const std::filesystem::path state_file = index_state_file_path(graph_db_path(root), root);
  // Taken before anything is read: a mark made from here on is one the
  // run's record may not cover.
  const WrittenMarksPosition marks_before = written_marks_position(state_file);
  // The state is read beside the walk (on the Linux tree each takes about
  // half a second), and the walk counts the files it finds against those
  // the last index saw, once known: a server answering from the stored
  // graph stops waiting for this run as soon as it is seen to take longer.
  // Until the state is read, the count comes from its size: each file
  // takes a line of its path and its 64-digit digest there.
  std::function<void()> found;
  if (progress != nullptr) {
    progress->begin_checking(estimated_state_files(state_file));
    found = [progress] { progress->count_checked(); };
  }
  auto state_read = std::async(std::launch::async, [&state_file, &root, progress] {
    IndexState loaded = load_index_state(state_file, root);
    if (progress != nullptr) progress->expect_checked(loaded.file_hashes.size());
    return loaded;
  });
  // The walk runs beside the state's read and the choice of the run's
  // road, so that work beside the check (see BesideChangeCheck) begins
  // with the walk, not after it (seconds on a large tree).
  auto walking = std::async(std::launch::async, [&] { return collect_source_files(root, patterns, found); });
  IndexState state = state_read.get();
  auto counts = backend.counts();
  const bool fresh = !counts || counts->nodes == 0;
  // What an index stopped part-way had stored, when one was.
  std::optional<IndexState> stopped = load_incomplete_index_state(state_file, root);
  // A graph an older build wrote holds no records of its calls: only a run
  // that writes every file again gives the resolvers what they need.
  const bool older_graph = !fresh && !links_are_recorded(backend);
  // A graph read with another build configuration (the tree configured,
  // configured again or no longer) holds the branches of that build: only
  // reading every file again with this one gives the graph one build.
  const bool other_build = !fresh && !older_graph && (stopped || !state.last_index_at.empty()) &&
                           recorded_build_configuration(state_file) != build_configuration_digest(root);
  // A graph without a state is one whose first index was stopped before it
  // recorded anything (or whose state went): every file is indexed, but
  // those the graph lacks are only added, as after a recorded stop.
  const bool resumes = !fresh && !older_graph && !other_build && (stopped || state.last_index_at.empty());
  const bool only_checks = !fresh && !older_graph && !other_build && !resumes;

  // Ended however the run goes on, so that nothing writes the graph past
  // the check's reading of the tree.
  struct BesideEnd {
    const BesideChangeCheck* beside = nullptr;
    std::vector<std::string> end() {
      const BesideChangeCheck* ending = std::exchange(beside, nullptr);
      return ending != nullptr ? ending->end() : std::vector<std::string>{};
    }
    ~BesideEnd() { (void)end(); }
  } beside_end;
  if (only_checks && hand_over != nullptr && beside != nullptr) {
    beside_end.beside = beside;
    beside->begin();
  }

  auto files = walking.get();
  if (!files) return std::unexpected(files.error());
  start_trace::mark("change check: the tree walked");
  if (files->empty())
    if (auto notice = root_ignored_whole_notice(root)) say(*notice + "\n");
  RunContext run{.backend = backend, .root = root, .config = config, .files = std::move(*files),
                 .state_file = state_file, .progress = progress, .written_files = &written_files};

  // A run that records every file's state leaves the graph of each as its
  // digest there says: the marks of files written before it (by watchers
  // stopped before they took them in) say nothing more. Left, they made
  // the next start take those files for changed again, and once they were
  // a quarter of the tree, index it whole at every start.
  // (Marks made while the run was under way, by a watcher of another
  // process, are kept.)
  const auto whole_run = [&state_file, &marks_before](base::Result<std::uint64_t> written) {
    if (written) restart_written_marks_since(state_file, marks_before);
    return written;
  };
  if (fresh) return whole_run(full_index(run, "Auto-indexing", fresh, {}));
  if (older_graph) {
    say("Graph written by an older version: indexing every file again\n");
    return whole_run(full_index(run, "Reindexing", /*fresh=*/false, {}));
  }
  if (other_build) {
    say("Build configuration changed: indexing every file again\n");
    return whole_run(full_index(run, "Reindexing", /*fresh=*/false, {}));
  }
  if (resumes)
    return whole_run(resume_index(run, detect_changes(run.files, stopped ? *stopped : IndexState{}, progress)));
  const std::set<std::string> marked = written_since_state(state_file);
  take_marked_as_changed(state, marked, written_whole_since_state(state_file));
  DetectedChanges detected = detect_changes(run.files, state, progress);
  // Whatever the reading found of the files written beside it, they moved
  // the graph: changed, they are handed over, and the graph's counts are
  // not compared with the state's.
  count_as_changed(detected, state, beside_end.end(), root);
  const ChangeSet& changes = detected.changes;
  inform(fmt::format("Change detection: {} (last index: {})\n", change_summary(changes),
                     relative_age(state.last_index_at).value_or("unknown")));
  const std::size_t changed = change_count(changes);
  if (changed == 0) {
    inform(fmt::format("No changes detected \u2014 skipping reindex ({} files already current)\n", run.files.size()));
    mark_current_when_structure_lost(run, changes.unchanged, detected.digests);
    // Files a watcher wrote and stopped before linking (a session ended
    // right after an edit burst) leave their callers due. A server's
    // watcher links every due caller in its first idle pass, giving way to
    // edits; made here, the links held the start-up gate, and with it the
    // watcher and the copies' read from the store, for as long as they
    // took: 23 s for the 10,570 callers a dozen bursts of a hundred edits
    // left on the Linux tree, minutes after more. The marks stay until that
    // pass's snapshot records the state, so a server stopped before it
    // leaves the next start this same road (the counts are never compared
    // while links are due).
    if (!marked.empty() && hand_over != nullptr) {
      inform(fmt::format("{} files written since the index state was recorded: their callers are linked by the "
                         "watcher\n",
                         marked.size()));
      return 0;
    }
    // The files are as the last complete index saw them, so the graph
    // should hold what it left. Links an earlier run left due (a watcher
    // that wrote files and stopped before its idle work linked them) are
    // made first; fewer edges than recorded after that means links were
    // lost (by a writer that kept no records, or removed outright), and
    // every link is made again from the records. Taking the due ones for a
    // loss made every restart after a short session relink the whole tree
    // (minutes on the Linux tree).
    // The links that relinking removed are the graph as a clean index
    // gives it, not a loss: counted as lost, a single stale link an
    // earlier server left due made the start relink every call across
    // files (7 minutes on the Linux tree).
    const std::uint64_t removed_as_due = resolve_across_files(backend, /*quiet_when_none=*/true);
    const auto linked = backend.counts();
    // Files a watcher wrote since the state's counts were read, each
    // written whole from the bytes on disk: the graph holds them, and the
    // counts may predate their writes (a server stopped before its next
    // take-in). Compared, a file put back took the graph for short of
    // edges and relinked every call across files. They are taken in with
    // the counts the graph has now.
    if (!marked.empty() && linked && linked->nodes >= 0 && linked->edges >= 0) {
      save_index_state_with_hashes(run.state_file, root, state.file_hashes, static_cast<std::uint64_t>(linked->nodes),
                                   static_cast<std::uint64_t>(linked->edges));
      restart_written_marks_since(state_file, marks_before);
      inform(fmt::format("Index state records {} files written since it, {} nodes, {} edges\n", marked.size(),
                         linked->nodes, linked->edges));
      return 0;
    }
    const bool relinked = linked && relink_if_links_lost(backend, *linked, state, removed_as_due);
    if (relinked) resolve_across_files(backend, /*quiet_when_none=*/false);
    // The counts the state records are the graph's now, so that a loss
    // that could not be made good is not taken for a new one next time,
    // nor links the relinking removed by a next start that has none due.
    if (relinked || removed_as_due > 0)
      if (auto now = backend.counts(); now && (relinked || static_cast<std::uint64_t>(now->edges) != state.edge_count))
        save_index_state_with_hashes(run.state_file, root, state.file_hashes, static_cast<std::uint64_t>(now->nodes),
                                     static_cast<std::uint64_t>(now->edges));
    return 0;
  }
  const double share = changes.total == 0 ? 0.0 : static_cast<double>(changed) / static_cast<double>(changes.total);
  if (changes.total == 0 || share < kFullReindexShare) {
    if (hand_over != nullptr) return hand_changes_over(run, detected, *hand_over);
    inform(fmt::format("Incremental reindex: {} changed files only\n", changed));
    return whole_run(incremental_index(run, detected));
  }
  say(fmt::format("Significant changes detected ({:.1f}%) \u2014 full reindex\n", share * 100.0));
  std::map<std::string, std::string> current;
  for (const auto& key : changes.unchanged)
    if (auto digest = detected.digests.find(key); digest != detected.digests.end()) current.emplace(key, digest->second);
  return whole_run(full_index(run, "Reindexing", fresh, detected.digests, current));
}

}  // namespace

base::Result<std::uint64_t> index_given_files(const Backend& backend, const WatchConfig& config,
                                              const GivenFiles& given) {
  using namespace indexing;
  std::error_code ec;
  fs::path root = fs::absolute(config.root, ec).lexically_normal();
  if (ec) root = config.root;
  RunContext run{.backend = backend, .root = root, .config = config, .files = given.files,
                 .state_file = index_state_file_path(graph_db_path(root), root), .keep_records = given.keep_records};
  base::Result<std::uint64_t> written = [&]() -> base::Result<std::uint64_t> {
    if (given.whole_project) {
      auto counts = backend.counts();
      return full_index(run, "Auto-indexing", !counts || counts->nodes == 0, {});
    }
    auto pool = rewrite_files(run, run.files, given.removed, {});
    if (!pool) return std::unexpected(pool.error());
    return pool->files_written;
  }();
  if (!written || *written > 0 || !given.removed.empty()) {
    if (given.whole_project) bump_graph_generation();
    else bump_graph_generation_for_files(indexing::stored_forms(given.files, given.removed));
  }
  return written;
}

base::Result<std::uint64_t> auto_index(const Backend& backend, const WatchConfig& config,
                                       indexing::IndexProgress* progress, indexing::ChangeSet* hand_over,
                                       const BesideChangeCheck* beside) {
  std::optional<std::set<std::string>> written_files;
  auto written = run_auto_index(backend, config, progress, hand_over, beside, written_files);
  // A store made by an older version lacks the index that answers a
  // method's short name ("run" for Worker::run) without reading every
  // name; it is built once here, beside the answers of a started server,
  // and until then that lookup takes the slow way.
  if (auto* store = backend.embedded_store())
    if (auto built = store->build_qualified_name_index(); !built)
      spdlog::info("The index on qualified names was not built: {}", built.error().one_line());
  if (progress != nullptr) progress->set_phase(indexing::IndexProgress::Phase::Done);
  // The run writes through the store directly: the graph generation moves
  // once it ends (a failed run may have written some files too), so copies
  // of the graph kept in memory (the tools' snapshot and tables) are built
  // again rather than kept from before the run.
  if (!written || *written > 0) {
    const std::uint64_t before = node_generation();
    // Named when the run wrote the changed files alone, so that copies
    // kept from before it read back those files rather than everything.
    if (written_files) bump_graph_generation_for_files(*written_files);
    else bump_graph_generation();
    indexing::pass_own_generation_bump(backend, config.root, before);
  }
  return written;
}

}  // namespace backend
