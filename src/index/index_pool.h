// The parallel index pool: parser threads read, parse and analyse files,
// one writer hands each file's graph to the Backend and marks it in the
// structure cache, so the store sees one file write at a time.
//
// Threads: w = min(max(files / 300, 2), max(cpus - 1, 2)) operating-system
// threads at nice 10 take paths from a shared job list; their results pass
// through a queue bounded to 4 x w (a full queue blocks the parser), which
// a receiving thread drains into a staging list bounded by files and rows
// (making each result's rows ready for the store's import on the way);
// the calling thread is the writer (into an empty embedded graph it adds
// files in batches, several batches to a transaction), and a disposing
// thread frees what it has written. Every job counts towards
// the progress line "Progress: {}/{} files processed" (each 50th and the
// last, unless QUIET_INDEX). Nothing outlives a call but what the writer wrote to the
// graph and to the structure cache in memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/taint/interproc_pass.h"
#include "backend/backend.h"
#include "index/index_progress.h"
#include "index/signature_alert.h"
#include "index/structure_cache.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "store/graph_import_rows.h"

namespace indexing {

// One file to index: where it is on disk, and its stored form
// ("./src/a.py"), which becomes the graph's `file_path` and the node ids.
struct PoolFile {
  std::filesystem::path disk_path;
  std::string key;
  // The bytes to index instead of the file's, when the caller already
  // holds them (a commit's blob): nothing is read from `disk_path` then.
  std::shared_ptr<const std::string> content = nullptr;
};

// A parsed and analysed file, on its way to the writer.
struct WorkerResult {
  PoolFile file;
  graph::FileGraph graph;
  std::size_t element_count = 0;
  std::size_t call_count = 0;
  std::vector<SymbolSignature> signatures;
  // Digests of the bytes that were parsed (not of the file as it is when
  // the run ends), so an edit made meanwhile still shows as a change.
  std::uint64_t content_digest = 0;
  std::string content_hash;  // BLAKE3, 64 hex digits
  parser::Language language = parser::Language::Unknown;  // the one it was parsed in
  // The file's function summaries for the cross-file taint pass, when asked
  // for: made here from the parse and def-use pairs the passes used, so the
  // pass need not read and parse the file again.
  std::optional<std::vector<taint::FunctionSummary>> taint_summaries;
  // The graph's rows made ready for the embedded store's bulk import, when
  // the writer adds files in batches: made before the writer takes the
  // result, so it only binds and steps. They borrow from `graph`, which must
  // not change meanwhile (moving the result keeps them valid).
  std::unique_ptr<datalog_store::PreparedGraph> prepared;
};

struct PoolResult {
  std::uint64_t files_written = 0;
  // One entry per written file whose signatures changed, in write order.
  std::vector<FileSignatureChanges> signature_changes;
  // Stored form -> BLAKE3 of the parsed bytes, for every written file.
  std::map<std::string, std::string> written_hashes;
  // Stored form -> BLAKE3 of the bytes a file was left out for, where the
  // pool read them whole: what the graph stands for (nothing of them).
  std::map<std::string, std::string> left_out_hashes;
  // Stored forms whose graph write failed, or whose worker failed.
  std::set<std::string> failed_writes;
  // Stored form -> function summaries, for every written file, when asked for.
  taint::KnownSummaries taint_summaries;
  // The run loaded an empty embedded graph in bulk and, as asked, left its
  // secondary indexes unbuilt: the caller must end the bulk load.
  bool index_build_pending = false;
  // Where each written file is counted as its graph lands (not owned;
  // none when no one reads the run's progress).
  IndexProgress* progress = nullptr;
};

// Processors the process may run on (its affinity mask); 4 when unknown.
std::size_t available_cpus();
std::size_t pool_worker_count(std::size_t files, std::size_t cpus);
// Progress is shown for every 50th job and for the last one.
bool progress_line_due(std::uint64_t done, std::uint64_t total);

// One job of a parser thread: read the file as UTF-8 (logged and nothing on
// failure), refuse it over `max_bytes`, parse it, build its graph, append
// the analysis passes and take its signatures (and, with
// `taint_summaries`, its function summaries for the cross-file taint pass).
// Why `index_one_file` gave nothing. TimedOut: its parse ran past the
// parse time bound (parser::parse_time_limit).
enum class LeftOut { Unreadable, OverSize, NotText, NoParse, TimedOut };
// `left_out_digest`: for a file left out once read whole (not text, a
// parse that failed or ran out of time), the BLAKE3 of those bytes.
std::optional<WorkerResult> index_one_file(parser::ParserCache& parsers, const PoolFile& file,
                                           std::uint64_t max_bytes, bool taint_summaries = false,
                                           LeftOut* left_out = nullptr, std::string* left_out_digest = nullptr);

// Called on the writer's thread with the run's result so far, about once a
// second while files are written (less often when the call itself takes
// long), each time right after the writes so far were committed: every
// file in `written_hashes` then has its graph stored for good.
using PoolCheckpoint = std::function<void(const PoolResult&)>;

// How the pool writes the files' graphs.
enum class PoolWrites {
  // Into a graph that holds none yet: each file is only added, in batches,
  // and the secondary indexes are built once at the end (a bulk load).
  IntoEmptyGraph,
  // Files the graph does not hold, into a graph holding others: added in
  // batches, the indexes kept up.
  NewFiles,
  // Each file's graph replaces the one stored (`replace_file_graph`).
  Replacing,
};

// Indexes `files` (any order of arrival), written as `writes` says. Never fails; a
// file that cannot be read, parsed or written is logged and left out.
// `taint_summaries`: keep each written file's function summaries in the
// result, for the cross-file taint pass that follows a full index.
// `defer_index_build`: a bulk load into an empty graph is left open for
// the caller to end (see PoolResult::index_build_pending), so the writes
// that follow the pool run without index upkeep too.
// `progress`: counts each file whose graph was written, for readers on
// other threads. `checkpoint` (optional): see PoolCheckpoint.
PoolResult index_worker_progress(const std::vector<PoolFile>& files, const backend::Backend& backend,
                                 StructureCache& cache, PoolWrites writes, bool taint_summaries = false,
                                 bool defer_index_build = false, IndexProgress* progress = nullptr,
                                 const PoolCheckpoint& checkpoint = {});

// Tests only: runs before each file is indexed, on the worker's thread; an
// exception it throws is that file's fault. Empty restores the default.
// Not thread-safe against a running pool.
void set_worker_fault_for_testing(std::function<void(const PoolFile&)> fault);
// Tests only: the least time between checkpoints (zero: after every
// batch); a negative value restores the default.
void set_checkpoint_interval_for_testing(std::chrono::milliseconds interval);

}  // namespace indexing
