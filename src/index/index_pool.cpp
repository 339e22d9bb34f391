// The parallel index pool; see index_pool.h.
#include "index/index_pool.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <mutex>
#include <thread>

#include <spdlog/spdlog.h>

#include "base/added_test_time.h"
#include "base/atomic_file.h"
#include "base/output.h"
#include "base/text.h"
#include "index/bounded_queue.h"
#include "index/build_configuration_file.h"
#include "index/rust_crate_features.h"
#include "index/content_digest.h"
#include "index/digest_cache_check.h"
#include "index/directory_scan.h"
#include "index/file_passes.h"
#include "index/id_stems.h"
#include "index/quiet_index.h"
#include "base/thread_priority.h"
#include "index/staging_list.h"
#include "index/signature_digests.h"
#include "index/source_file_read.h"
#include "index/walk_filters.h"
#include "parse/parse_time_limit.h"
#include "store/datalog_store.h"

namespace indexing {

namespace fs = std::filesystem;

namespace {

std::string file_name_text(const PoolFile& file) {
  return base::lossy_utf8(file.disk_path.filename().string());
}

std::function<void(const PoolFile&)>& worker_fault_hook() {
  static std::function<void(const PoolFile&)> hook;
  return hook;
}

// A file left out that the structure cache remembers until it changes.
struct LeftOutFile {
  std::string key;
  FileStamp stamp;
  std::string_view reason;
  std::uint64_t parse_limit_ms = 0;
};

// Tests stand for a large tree's index (minutes of parsing on every core)
// with this many milliseconds more for each file, so that a small project
// shows what a server does while its index runs, whatever the machine's load.
void stand_for_slow_parse() { base::stand_for_slow_step("CVN_SLOW_INDEX_FILE_MS"); }

class Pool {
 public:
  Pool(const std::vector<PoolFile>& files, std::size_t workers, bool taint_summaries, const IdStems& stems)
      : files_(files),
        results_(4 * workers, workers),
        limit_(max_file_bytes()),
        parse_limit_ms_(static_cast<std::uint64_t>(parser::parse_time_limit().count())),
        taint_summaries_(taint_summaries),
        stems_(stems) {}

  void run_worker() {
    // Parsing in bulk must not starve the editor or the agent on the
    // same machine.
    base::lower_own_priority();
    parser::ParserCache parsers;
    while (true) {
      const std::size_t job = next_job_.fetch_add(1, std::memory_order_relaxed);
      if (job >= files_.size()) break;
      std::optional<WorkerResult> result;
      LeftOut why = LeftOut::Unreadable;
      std::string left_out_digest;
      try {
        if (worker_fault_hook()) worker_fault_hook()(files_[job]);
        result = index_one_file(parsers, files_[job], limit_, taint_summaries_, &why, &left_out_digest);
        stand_for_slow_parse();
        if (result)
          stems_.place(result->file.key, result->graph,
                       result->taint_summaries ? &*result->taint_summaries : nullptr);
      } catch (const std::exception& error) {
        // One file's fault loses that file only; the others go on. It is
        // recorded as a failed write, so the index state does not take its
        // digest and the next run offers it again.
        spdlog::error("Indexing {} failed: {}", files_[job].key, error.what());
        std::lock_guard lock(faulted_mutex_);
        faulted_.insert(files_[job].key);
      }
      if (result) {
        results_.send(std::move(*result));
      } else {
        note_left_out(files_[job], why);
        if (!left_out_digest.empty()) {
          std::lock_guard lock(faulted_mutex_);
          left_out_hashes_[files_[job].key] = std::move(left_out_digest);
        }
        if (why == LeftOut::OverSize || why == LeftOut::NotText || why == LeftOut::TimedOut) {
          std::lock_guard lock(faulted_mutex_);
          not_indexable_.push_back(files_[job].key);
        }
      }
      count_progress();
    }
    results_.sender_done();
  }

  BoundedQueue<WorkerResult>& results() { return results_; }

  // The files whose worker failed; read once every worker has ended.
  std::set<std::string> take_faulted() {
    std::lock_guard lock(faulted_mutex_);
    return std::move(faulted_);
  }

  // The files left out for their size, their parse's time or not being
  // text, with the stamp they had; read once every worker has ended.
  std::vector<LeftOutFile> take_left_out() {
    std::lock_guard lock(faulted_mutex_);
    return std::move(left_out_);
  }

  // The files left out for their size, their parse's time or not being
  // text; read once every worker has ended.
  // The digests of the bytes files were left out for; read once every
  // worker has ended.
  std::map<std::string, std::string> take_left_out_hashes() {
    std::lock_guard lock(faulted_mutex_);
    return std::move(left_out_hashes_);
  }

  std::vector<std::string> take_not_indexable() {
    std::lock_guard lock(faulted_mutex_);
    return std::move(not_indexable_);
  }

 private:
  // (A file given as bytes, a commit's, has no stamp to remember.)
  void note_left_out(const PoolFile& file, LeftOut why) {
    if (file.content) return;
    if (why != LeftOut::OverSize && why != LeftOut::NotText && why != LeftOut::TimedOut) return;
    auto stamp = read_file_stamp(file.disk_path, /*follow_links=*/true);
    if (!stamp || (why == LeftOut::OverSize && stamp->size <= limit_)) return;
    LeftOutFile left{.key = file.key, .stamp = *stamp};
    if (why == LeftOut::OverSize) left.reason = kSkippedForSize;
    else if (why == LeftOut::NotText) left.reason = kSkippedNotText;
    else {
      left.reason = kSkippedForParseTime;
      left.parse_limit_ms = parse_limit_ms_;
    }
    std::lock_guard lock(faulted_mutex_);
    left_out_.push_back(std::move(left));
  }

  void count_progress() {
    const std::uint64_t done = progress_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (progress_line_due(done, files_.size()) && !quiet_index())
      base::write_stderr(fmt::format("Progress: {}/{} files processed\n", done, files_.size()));
  }

  const std::vector<PoolFile>& files_;
  BoundedQueue<WorkerResult> results_;
  const std::uint64_t limit_;
  const std::uint64_t parse_limit_ms_;
  const bool taint_summaries_;
  const IdStems& stems_;
  std::atomic<std::size_t> next_job_{0};
  std::atomic<std::uint64_t> progress_{0};
  std::mutex faulted_mutex_;
  std::set<std::string> faulted_;  // guarded by faulted_mutex_
  std::vector<LeftOutFile> left_out_;  // guarded by faulted_mutex_
  std::vector<std::string> not_indexable_;  // guarded by faulted_mutex_
  std::map<std::string, std::string> left_out_hashes_;  // guarded by faulted_mutex_
};

// What the writer does once a file's graph is stored.
void record_written(WorkerResult& result, StructureCache& cache, PoolResult& out) {
  cache.mark_indexed_with_digest(result.file.key, result.content_digest, result.language);
  spdlog::info("Indexed {}: {} elements, {} calls", file_name_text(result.file), result.element_count,
               result.call_count);
  auto changes = cache.update_signatures(result.file.key, std::move(result.signatures));
  ++out.files_written;
  if (out.progress != nullptr) out.progress->count_written(result.file.key);
  out.written_hashes[result.file.key] = std::move(result.content_hash);
  if (result.taint_summaries) out.taint_summaries[result.file.key] = std::move(*result.taint_summaries);
  if (!changes.empty())
    out.signature_changes.push_back(FileSignatureChanges{
        .path = result.file.disk_path, .path_text = result.file.key, .changes = std::move(changes)});
}

// Frees written results on a thread of its own: their graphs hold tens of
// thousands of strings the parser threads allocated, and freeing them cost
// the writer a noticeable share of its time. Bounded, so a slow free holds
// back the writer rather than pile up memory.
class Disposer {
 public:
  Disposer() : thrown_(8, 1), thread_([this] { while (thrown_.receive()) {} }) {}
  ~Disposer() { finish(); }

  void dispose(std::vector<WorkerResult>& results) {
    if (results.empty()) return;
    if (!thread_.joinable()) {
      results.clear();
      return;
    }
    thrown_.send(std::move(results));
    results.clear();
  }

  // Frees what is left and ends the thread.
  void finish() {
    if (!thread_.joinable()) return;
    thrown_.sender_done();
    thread_.join();
  }

 private:
  BoundedQueue<std::vector<WorkerResult>> thrown_;
  std::thread thread_;
};

void write_result(WorkerResult& result, const backend::Backend& backend, StructureCache& cache, bool fresh,
                  PoolResult& out) {
  base::Status written = fresh ? backend.put_graph(result.graph) : backend.replace_file_graph(result.graph);
  if (!written) {
    spdlog::error("Failed to apply changes for {}: {}", result.file.key, written.error().message());
    out.failed_writes.insert(result.file.key);
    return;
  }
  record_written(result, cache, out);
}

// Into an empty embedded graph, files that arrive together are added in
// one write: adding removes nothing, so several files' nodes and edges
// written at once are the same as one file after the other, and the store
// pays its per-write cost once. A failed batch is written again file by
// file, so only the file at fault is lost.
constexpr std::size_t kMaxBatchFiles = 64;

// The staging list between the channel and the writer holds up to this
// many files and rows: enough for the parsers to run on through a long
// write or a commit (about half a second of their output), while the
// memory held stays bounded (a group being written holds as much again).
constexpr std::size_t kMaxStagedFiles = 2 * kMaxBatchFiles;
constexpr std::size_t kMaxStagedRows = 100'000;

// Writes the batch's graphs as one graph: from the rows the parser threads
// prepared when every file has them, else the files' nodes and edges are
// moved into one graph and back afterwards rather than copied (a batch
// holds tens of thousands of strings). Either way the files keep their
// graphs for a rewrite file by file should the write or its group fail.
base::Status put_batch(std::vector<WorkerResult>& batch, const backend::Backend& backend) {
  // Rows made ready on the parser threads go in as they are.
  if (std::ranges::all_of(batch, [](const WorkerResult& result) { return result.prepared != nullptr; })) {
    std::vector<datalog_store::PreparedFile> prepared;
    prepared.reserve(batch.size());
    for (auto& result : batch) prepared.push_back({&result.graph, result.prepared.get()});
    base::Status written = backend.put_prepared_graphs(prepared);
    // The rows have served (a rewrite file by file goes from the graphs):
    // freed now rather than held with the group until it commits.
    for (auto& result : batch) result.prepared.reset();
    return written;
  }
  if (batch.size() == 1) return backend.put_graph(batch.front().graph);
  graph::FileGraph merged;
  std::size_t nodes = 0, edges = 0;
  for (const auto& result : batch) {
    nodes += result.graph.nodes.size();
    edges += result.graph.edges.size();
  }
  merged.nodes.reserve(nodes);
  merged.edges.reserve(edges);
  for (auto& result : batch) {
    std::move(result.graph.nodes.begin(), result.graph.nodes.end(), std::back_inserter(merged.nodes));
    std::move(result.graph.edges.begin(), result.graph.edges.end(), std::back_inserter(merged.edges));
  }
  base::Status written = backend.put_graph(merged);
  auto node_at = merged.nodes.begin();
  auto edge_at = merged.edges.begin();
  for (auto& result : batch) {
    const auto node_end = node_at + std::ssize(result.graph.nodes);
    const auto edge_end = edge_at + std::ssize(result.graph.edges);
    std::move(node_at, node_end, result.graph.nodes.begin());
    std::move(edge_at, edge_end, result.graph.edges.begin());
    node_at = node_end;
    edge_at = edge_end;
  }
  return written;
}

void write_batch(std::vector<WorkerResult>& batch, const backend::Backend& backend, StructureCache& cache,
                 PoolResult& out, Disposer& disposer) {
  if (batch.size() > 1 && put_batch(batch, backend)) {
    for (auto& result : batch) record_written(result, cache, out);
    disposer.dispose(batch);
    return;
  }
  for (auto& result : batch) write_result(result, backend, cache, /*fresh=*/true, out);
  disposer.dispose(batch);
}

// Batches are also grouped into one transaction of the embedded store
// until it holds this many rows or has been open this long: each commit
// writes every page the rows touched, and the same index pages are touched
// by batch after batch (measured: the writer's time nearly halves against
// a commit per batch). Files count as written only once their group has
// committed; when a batch of the group fails or the commit does, the group
// is rolled back and each of its files written again on its own, so only
// the file at fault is lost, as without groups.
//
// Files written over their stored graphs (a whole re-index, a resumed one)
// are grouped the same way, each file's replacement run inside the group
// as it would run alone: a commit per file wrote the store's write stamp,
// its header and every index page the file's marks touched once for each
// file, which made a whole re-index over a large store write megabytes of
// log per file and go at a few files a second.
//
// Into a graph that was empty when the run began, the groups also leave the
// code graph's secondary indexes out and build them once when the pool is
// done (measured: the writer's CPU time drops by about a third); readers
// meanwhile see the same rows, only slower.
constexpr std::size_t kMaxGroupRows = 200'000;

std::chrono::milliseconds& checkpoint_interval_for_testing() {
  static std::chrono::milliseconds interval{-1};
  return interval;
}

// When the writer's next checkpoint is due: the first a quarter of a
// second into the writes (files stored but not recorded cost a rewrite
// each after a stop), then a second after the last one, or twenty times as
// long as the last one took (the state of a large tree is megabytes), so
// that checkpoints cost the writer at most a twentieth of its time.
class CheckpointClock {
 public:
  bool due() const {
    const auto testing = checkpoint_interval_for_testing();
    const auto wait = testing.count() >= 0 ? std::chrono::steady_clock::duration(testing)
                      : !ran_                  ? std::chrono::steady_clock::duration(std::chrono::milliseconds(250))
                                               : std::max<std::chrono::steady_clock::duration>(std::chrono::seconds(1),
                                                                                               20 * last_took_);
    return std::chrono::steady_clock::now() - last_ >= wait;
  }
  template <typename Work>
  void run(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    last_ = std::chrono::steady_clock::now();
    last_took_ = last_ - start;
    ran_ = true;
  }
  bool ran() const { return ran_; }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration last_took_{};
  bool ran_ = false;
};
constexpr auto kMaxGroupOpen = std::chrono::seconds(2);

class GroupWriter {
 public:
  // `empty_graph`: the store held no graph when the run began, so the
  // groups may load it in bulk.
  // `defer_index_build`: close leaves a begun bulk load open and says so
  // in the result.
  // `replacing`: each file's graph replaces the one stored (see replace).
  GroupWriter(const backend::Backend& backend, StructureCache& cache, PoolResult& out, bool empty_graph,
              Disposer& disposer, bool defer_index_build, bool replacing = false)
      : backend_(backend),
        cache_(cache),
        out_(out),
        disposer_(disposer),
        store_(backend.embedded_store()),
        bulk_(empty_graph),
        defer_index_build_(defer_index_build),
        replacing_(replacing) {}
  ~GroupWriter() { close(); }

  void add(std::vector<WorkerResult>& batch) {
    open_group();
    if (!group_) {
      write_batch(batch, backend_, cache_, out_, disposer_);
      return;
    }
    for (const auto& result : batch) rows_ += result.graph.nodes.size() + result.graph.edges.size();
    const bool written = static_cast<bool>(put_batch(batch, backend_));
    end_batch(batch, written);
  }

  // Each file's graph replaces the one stored, inside the open group: the
  // replacement finds the group's transaction open and runs its steps in
  // it, reading what the files before it in the group wrote. A file whose
  // replacement fails leaves its steps so far in the group, which is
  // therefore rolled back whole and each of its files written on its own.
  void replace(std::vector<WorkerResult>& batch) {
    open_group();
    if (!group_) {
      for (auto& result : batch) write_result(result, backend_, cache_, /*fresh=*/false, out_);
      disposer_.dispose(batch);
      return;
    }
    bool written = true;
    for (auto& result : batch) {
      if (!written) break;
      rows_ += result.graph.nodes.size() + result.graph.edges.size();
      written = static_cast<bool>(backend_.replace_file_graph(result.graph));
    }
    end_batch(batch, written);
  }

  // Commits the open group, if any.
  void finish() {
    if (!group_) return;
    end_group(static_cast<bool>(group_->commit()));
  }

  // Commits the open group and ends the bulk load, if one began (or
  // leaves it to the caller).
  void close() {
    finish();
    if (!bulk_begun_) return;
    bulk_begun_ = bulk_loading_ = false;
    if (defer_index_build_) {
      out_.index_build_pending = true;
      return;
    }
    if (auto built = store_->end_bulk_load(); !built)
      spdlog::warn("Building the graph's indexes failed: {}", built.error().message());
  }

 private:
  void open_group() {
    if (group_ || store_ == nullptr) return;
    if (auto begun = store_->begin_transaction()) {
      group_.emplace(std::move(*begun));
      opened_ = std::chrono::steady_clock::now();
      // Inside the group, so a group rolled back keeps the indexes; the
      // next group tries again.
      if (bulk_ && !bulk_loading_) bulk_loading_ = bulk_begun_ = static_cast<bool>(store_->begin_bulk_load());
    }
  }

  // The batch's files wait in the group for its commit; a batch that
  // failed rolls the group back.
  void end_batch(std::vector<WorkerResult>& batch, bool written) {
    std::move(batch.begin(), batch.end(), std::back_inserter(pending_));
    batch.clear();
    if (!written) {
      group_->rollback();
      end_group(false);
      return;
    }
    if (rows_ >= kMaxGroupRows || std::chrono::steady_clock::now() - opened_ >= kMaxGroupOpen) finish();
  }

  void end_group(bool committed) {
    if (!committed) bulk_loading_ = false;
    group_.reset();
    // The group's writes are in (or rolled back): the files shared nodes
    // moved to may now be read back.
    store_->report_shared_nodes_moved();
    rows_ = 0;
    for (auto& result : pending_) {
      if (committed) record_written(result, cache_, out_);
      else write_result(result, backend_, cache_, /*fresh=*/!replacing_, out_);
    }
    disposer_.dispose(pending_);
  }

  const backend::Backend& backend_;
  StructureCache& cache_;
  PoolResult& out_;
  Disposer& disposer_;
  datalog_store::DatalogStore* store_;
  const bool bulk_;
  const bool defer_index_build_;
  const bool replacing_;
  // A bulk load is under way in the open group or the committed ones.
  bool bulk_loading_ = false;
  // A bulk load began at some point: it must end.
  bool bulk_begun_ = false;
  std::optional<datalog::Transaction> group_;
  std::vector<WorkerResult> pending_;
  std::size_t rows_ = 0;
  std::chrono::steady_clock::time_point opened_;
};

}  // namespace

std::size_t available_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  const unsigned reported = std::thread::hardware_concurrency();
  return reported > 0 ? reported : 4;
}

std::size_t pool_worker_count(std::size_t files, std::size_t cpus) {
  const std::size_t by_files = std::max<std::size_t>(files / 300, 2);
  const std::size_t by_cpus = std::max<std::size_t>(cpus > 0 ? cpus - 1 : 0, 2);
  return std::min(by_files, by_cpus);
}

bool progress_line_due(std::uint64_t done, std::uint64_t total) { return done % 50 == 0 || done == total; }

std::optional<WorkerResult> index_one_file(parser::ParserCache& parsers, const PoolFile& file,
                                           std::uint64_t max_bytes, bool taint_summaries, LeftOut* left_out,
                                           std::string* left_out_digest) {
  auto none = [left_out](LeftOut why) -> std::optional<WorkerResult> {
    if (left_out != nullptr) *left_out = why;
    return std::nullopt;
  };
  // A file far over the limit is refused before it is read into memory.
  if (auto stamp = file.content ? std::nullopt : read_file_stamp(file.disk_path, /*follow_links=*/true);
      stamp && stamp->size > max_bytes) {
    spdlog::debug("Skipping {} \u2014 {} bytes over index cap ({})", file.key, stamp->size, max_bytes);
    return none(LeftOut::OverSize);
  }
  base::Result<std::string> read = file.content ? base::Result<std::string>(std::string())
                                                : read_source_file(file.disk_path, max_bytes);
  if (!read) {
    spdlog::warn("Failed to read {}: {}", file.key, read.error().message());
    return none(LeftOut::Unreadable);
  }
  const std::string* content = file.content ? file.content.get() : &*read;
  // (Before the test for text: the read stops a byte past the limit,
  // maybe inside a character.)
  if (content->size() > max_bytes) {
    spdlog::debug("Skipping {} \u2014 {} bytes over index cap ({})", file.key, content->size(), max_bytes);
    return none(LeftOut::OverSize);
  }
  // The bytes the file is left out for from here on, read whole.
  const auto left_out_of_these = [&](LeftOut why) {
    if (left_out_digest != nullptr) *left_out_digest = blake3_hex(*content);
    return none(why);
  };
  if (!base::is_valid_utf8(*content)) {
    spdlog::warn("Failed to read {}: stream did not contain valid UTF-8", file.key);
    return left_out_of_these(LeftOut::NotText);
  }
  // The passes walk the tree this parse made rather than parse the text again.
  parser::SyntaxTree tree;
  const fs::path root = root_of_stored(file.disk_path, file.key);
  const auto configuration = build_configuration_at(root);
  const auto rust_features = rust_crate_features(file.disk_path, root);
  auto parsed =
      parser::parse_source_file(parsers, fs::path(file.key), *content, tree, configuration.get(), rust_features.get());
  if (!parsed) {
    // A file whose parse ran out of time is named: the user learns why its
    // symbols are missing, and how to let it in.
    if (parser::is_parse_time_out(parsed.error().message())) {
      spdlog::warn("Skipped {}: {}", file.key, parsed.error().message());
      return left_out_of_these(LeftOut::TimedOut);
    }
    spdlog::debug("Parse failed for {}: {}", file.key, parsed.error().message());
    return left_out_of_these(LeftOut::NoParse);
  }
  WorkerResult result{.file = file};
  result.signatures = signature_digests(parsed->entities, *content);
  result.graph = graph::build_file_graph(*parsed);
  FileDefUse def_use(tree.get(), *content);
  append_file_passes(file.disk_path, *parsed, def_use, result.graph);
  if (taint_summaries) {
    result.taint_summaries = taint::summarize_file(*parsed, *content, def_use.analysis(), def_use.lines());
    // Held until the run's end, for every function of the project: only
    // what the cross-file propagation reads stays.
    for (taint::FunctionSummary& summary : *result.taint_summaries) taint::compact_for_propagation(summary);
  }
  warn_stale_digests(file.disk_path);
  result.element_count = parsed->entities.size();
  result.call_count = parsed->calls.size();
  result.content_digest = bytes_digest(*content);
  result.content_hash = blake3_hex(*content);
  result.language = parsed->language;
  return result;
}

PoolResult index_worker_progress(const std::vector<PoolFile>& files, const backend::Backend& backend,
                                 StructureCache& cache, PoolWrites writes, bool taint_summaries, bool defer_index_build,
                                 IndexProgress* progress, const PoolCheckpoint& checkpoint) {
  PoolResult out;
  out.progress = progress;
  if (progress != nullptr) progress->begin_writing(files.size());
  if (files.empty()) return out;
  const std::size_t cpus = available_cpus();
  const std::size_t workers = pool_worker_count(files.size(), cpus);
  if (!quiet_index())
    base::write_stderr(
        fmt::format("Indexing: {} parsers + 1 writer ({} cpus, {} files)\n", workers, cpus, files.size()));
  const bool fresh = writes == PoolWrites::IntoEmptyGraph;
  const bool adding = writes != PoolWrites::Replacing;
  const bool batched = adding && backend.embedded_store() != nullptr;
  const bool replaced_in_groups = !adding && backend.embedded_store() != nullptr;
  // Rows made ready for the bulk import mark every source due at once,
  // which only an empty graph may do.
  const bool prepare = fresh && batched;
  // A fresh graph holds no file yet: only the run's own paths can share a
  // stem.
  std::vector<std::string> keys;
  keys.reserve(files.size());
  for (const PoolFile& file : files) keys.push_back(file.key);
  const IdStems stems(keys, fresh ? IdStems::StoredHolder() : IdStems::holder_in(backend));
  Pool pool(files, workers, taint_summaries, stems);
  std::vector<std::thread> threads;
  threads.reserve(workers + 1);
  StagingList<WorkerResult> staged(kMaxStagedFiles, kMaxStagedRows);
  auto spawn = [&threads](auto body) {
    try {
      threads.emplace_back(std::move(body));
    } catch (const std::system_error&) {
      base::write_stderr("failed to spawn thread\n");
      std::abort();
    }
  };
  for (std::size_t i = 0; i < workers; ++i) spawn([&pool] { pool.run_worker(); });
  // Drains the channel while the writer writes, making each result's rows
  // ready for a batched write on the way (this thread is otherwise idle,
  // and the parsers bound a small project); the list ends once every
  // parser is done and the channel is empty, after its last result.
  spawn([&pool, &staged, prepare] {
    while (auto result = pool.results().receive()) {
      if (prepare) {
        try {
          result->prepared = datalog_store::prepare_graph_import(result->graph);
        } catch (const std::exception&) {
          // Without prepared rows the batch is written from the graphs.
        }
      }
      const std::size_t rows = result->graph.nodes.size() + result->graph.edges.size();
      staged.put(std::move(*result), rows);
    }
    staged.end();
  });
  Disposer disposer;
  GroupWriter groups(backend, cache, out, fresh, disposer, defer_index_build, /*replacing=*/!adding);
  std::vector<WorkerResult> batch;
  CheckpointClock checkpoints;
  while (staged.take(batch, kMaxBatchFiles)) {
    if (batched) {
      groups.add(batch);
    } else if (replaced_in_groups) {
      groups.replace(batch);
    } else {
      for (auto& result : batch) write_result(result, backend, cache, adding, out);
      disposer.dispose(batch);
    }
    if (checkpoint && checkpoints.due()) {
      // What the open group holds is committed first: only stored files
      // may be recorded as indexed.
      groups.finish();
      checkpoints.run([&] { checkpoint(out); });
    }
  }
  groups.close();
  // The files stored since the last record are recorded too: the linking
  // and passes that follow can take minutes on a large tree, and a stop
  // then would otherwise write them all again. A run too short to have
  // recorded anything keeps writing no record.
  if (checkpoint && checkpoints.ran()) checkpoint(out);
  disposer.finish();
  for (auto& thread : threads) thread.join();
  out.failed_writes.merge(pool.take_faulted());
  out.left_out_hashes.merge(pool.take_left_out_hashes());
  // Remembered as left out, as the watcher remembers them, so that the
  // first check after this run does not offer them again.
  for (const LeftOutFile& left : pool.take_left_out())
    cache.mark_skipped(left.key, left.stamp, left.reason, left.parse_limit_ms);
  // A file the graph holds that is now over the limit or not text has no
  // graph in a clean index of the tree: what was stored of it goes. A
  // failed removal counts as a failed write, so the next run offers the
  // file again.
  if (!adding)
    for (const std::string& key : pool.take_not_indexable())
      if (auto dropped = backend.delete_file(key); !dropped) {
        spdlog::error("Failed to remove the stored graph of {}: {}", key, dropped.error().message());
        out.failed_writes.insert(key);
      }
  out.progress = nullptr;  // the caller's from here on
  return out;
}

void set_worker_fault_for_testing(std::function<void(const PoolFile&)> fault) {
  worker_fault_hook() = std::move(fault);
}

void set_checkpoint_interval_for_testing(std::chrono::milliseconds interval) {
  checkpoint_interval_for_testing() = interval;
}

}  // namespace indexing
