// Index run speed on a real tree: the full index (graph written and
// resolved) against the bare parse floor on the same number of threads, and
// the no-change run against the full index, side by side in one process.
//
//   index_bench FOLDER        (for example /usr/lib/python3.11)
//
// The folder is copied into a temporary folder first (the run writes its
// structure cache into the project), and the graph goes to a temporary
// cache root. Prints the figures and their ratios; targets: full index
// within 2x the floor, no-change run under 5% of the full index. It also
// prints the graph's counts and a digest of every stored column
// (CVN_BENCH_DUMP=FILE writes the rows themselves), to check that a faster
// write path stores the same graph; ids that several files share (env:...,
// import_...) go to the file written last, so those rows vary with arrival
// order between any two runs. The digest holds every row at once, many
// GB on a tree the size of the Linux sources: CVN_BENCH_DIGEST=0 skips it.
// The peak RSS printed is the full index's, read before the digest.
//
// Figures on /usr/lib/python3.11 (665 files, 2 parser threads, a shared
// machine; old and new binaries run side by side, ratio to the floor of
// the same run):
//                                       before         after
//   passes off (CV_DFG, CV_CFG, CV_TAINT
//   and CV_TAINT_INTERPROC set to 0)      2.1-3.2x       2.1-2.8x
//   defaults, CV_TAINT_INTERPROC=0        8.1-12.6x      6.8-7.4x
//   all defaults                          15.4-19.7x     5.4-8.6x
//   no-change run                         1-2% of full   2-3% of full
// Where the time went before: the cross-file taint pass parsed every file
// twice more and swept every call to its fixed point; the passes parsed
// each file three times; the writer committed every batch of a few files.
// The steps after the parser pool, wall time within one full index (all
// defaults; old and new binaries side by side, 3 runs each):
//                                       before         after
//   orphan sweep + call and
//   inheritance resolution              1.2-1.7 s      0.45-0.6 s
//   index state (counts the graph)      0.07-0.11 s    0.07-0.11 s
//   cross-file taint pass               0.13-0.20 s    0.02-0.03 s
//   all of them                         1.5-2.0 s      0.5-0.7 s
// Where that time went before: the call resolver read every node and built
// maps of copied strings over all of them (and freed them again); the
// taint pass scanned every edge for its old ones and planned only after
// the resolution. Now the resolver reads the names, then only the nodes
// bearing a called name and their callers; the taint pass plans on its own
// thread meanwhile. What is left is mostly SQLite: the sweep's scan, the
// resolved edges' write and commit, the two counts.
//
// The writer (main thread, ~390k rows with all defaults), its CPU time by
// perf samples, before and after writing rows as borrowed cells, moving
// batches instead of copying them and building the secondary indexes of
// an empty graph once at the end (~0.4 s of the figure after):
//                                       before         after
//   all defaults, writer CPU              2.0-3.0 s      1.36-1.40 s
//                 per row                 5-8 us         3.5-3.6 us
//   passes off, writer CPU (72k rows)     0.44 s         0.31 s
//   all defaults, ratio to the floor      5.9-6.8x       6.3-6.9x
//   passes off, ratio to the floor        2.14-2.42x     2.31-2.39x
// The ratio does not move: the two parser threads still bound the pool,
// and the index build runs after them (it pays once the parsers are faster
// than the writer).
//
// With the cheaper per-file passes (one def-use walk shared by the flow and
// taint passes, text prefilters before the built-in expressions), the
// writer and the resolution above together, on the same machine:
//                                       python3.11     python3.11 plus
//                                       (2 threads)    /usr/include (6,157
//                                                      files, 14 threads)
//   passes off, ratio to the floor      1.8-1.9x
//   all defaults, ratio to the floor    3.2-4.2x       4.0-4.9x
//   no-change run (digests on every
//   processor)                          1.9-3.1%       3.1% (was 4.5-6.3%)
//   peak RSS                            337-395 MB     852-896 MB
// What is left with every pass on: each parser thread still spends about
// twice the floor (the flow pass's own walk and the per-function def-use
// and control-flow walks), and after the pool the index build, the sweep
// and the resolution take about 1.5 s on one thread.
//
// Then (old and new binaries side by side, 3 and 2 runs, a quiet machine):
// the writer takes each file's import rows ready-made from a receiving
// thread that keeps the channel drained (parsers blocked 0.6 s -> 0.02 s
// on python3.11), frees written batches on a thread of its own, and the
// flow passes read each tree once into a flat list; checkpoints of a bulk
// load run on a background connection (they had silently copied nothing:
// the connection had not read the file, so it never saw the WAL); after
// the pool the node-name index is built first, the sweep runs beside the
// resolvers, which write before the other two indexes exist, and the
// counts are read beside their build:
//                                       before         after
//   python3.11, all defaults            3.3-4.4x       2.8-3.1x
//                (full index)           4.0-4.2 s      3.0-3.4 s
//   large tree, all defaults            5.3-5.7x       3.7-4.4x
//                (full index)           10.1-10.8 s    6.8-7.8 s
//   peak RSS, python3.11 / large tree   345 / 757-793  333-374 / 884-921 MB
// What is left: on python3.11 the parser threads (parse and extraction at
// about the floor, the flow passes another 30%) and the three index builds
// after the pool (0.6-0.9 s); on the large tree the one writer (about 3.4 s,
// mostly inside SQLite) and the index builds (about 2 s).
//
// Then (old and new binaries side by side, 3 and 2 runs): the writer puts
// each batch into a relation as one statement over a table of the batch's
// cells; the parse lists each tree once, for the extraction walk and the
// flow passes alike, and the flow passes read labels and fields by symbol
// and id; after the pool the resolvers and the sweep search on readers,
// needing no index, while the writer builds the node indexes, and the edge
// index comes after their writes; counting a relation no longer sorts it:
//                                       before         after
//   python3.11, all defaults            2.7-4.0x       2.3-3.1x
//                (full index)           3.4-3.7 s      2.9-3.1 s
//   large tree, all defaults            3.8-4.1x       3.0-3.1x
//                (full index)           8.1-8.3 s      6.1-6.6 s
//   no-change run, python3.11           3.1-3.5%       1.5-2.3%
//                  large tree           3.7-4.9%       3.8-4.3%
//   peak RSS, python3.11 / large tree   321-370 / 860-896  370 / 884-943 MB
// What is left: on python3.11 the two parser threads (parse and extraction
// at about the floor, the passes another 20%) and SQLite's own index builds
// after the pool (about 0.6 s); on the large tree the one writer, nearly
// all of it inside SQLite, and the index builds (about 2 s).
//
// The Linux 6.1 sources (Debian's linux-source-6.1, 56,163 files, 55,427
// of them C; the package's .gitignore ends in "/*", which ignores the
// whole tree, so those two packaging lines were taken out of the copy
// first), 14 parser threads, 10.3M nodes and 12.7M edges. Before and after
// the writer sorting its index builds in temporary files on worker
// threads (in memory SQLite's sorter holds one list on one thread) and the
// call matching grouping each name's candidates once (it had filtered
// thousands of candidates for each call, by file in a call to the
// language-family table, e.g. every local "check" for every shell call of
// a function "check"):
//                                       before         after
//   full index                          222-246 s      133-135 s
//                ratio to the floor     18-20x         9.8-10.5x
//   node index builds after the pool    58-61 s        24 s
//   everything after the pool           141-164 s      about 63 s
//   no-change run                       4.2-4.6%       4.0%
//   peak RSS of the full index          ~5.7 GB        5.2 GB
// (the RSS printed before included this benchmark's digest, which holds
// every row at once: 15-16 GB here). Then the index run keeping of each
// taint summary only what the cross-file propagation reads, and that pass
// planning beside the edge index's build instead of beside the call
// resolution (each holds gigabytes at its peak): peak RSS 5.2 -> 4.7 ->
// 4.06 GB (3.77 GB with CV_TAINT_INTERPROC=0). Then the resolved calls
// written in chunks of one transaction as they are matched, instead of
// all of them and their ends' files held to the end: 3.05-3.09 GB, the
// full index 118-151 s (9.7-11.1x; the machine's noise). What is left:
// the one writer (about 65 s inside the pool's 70 s, the parsers blocked
// on it), then the three index builds and the resolved edges' write
// (about 60 s).
//
// Then new store files with 16 KB pages instead of 4 KB (old and new
// binaries one after the other, with the phase marks of a throwaway
// patch; 32 KB and 64 KB gave the same within the noise):
//                                       4 KB           16 KB
//   Linux: the writer's time in the pool  71 s           52-67 s
//          full index                   127-160 s      104-131 s
//          ratio to the floor           10.5-11.7x     7.9-9.9x
//          no-change run                2.9-4.1%       2.7-3.8%
//          peak RSS                     3.10 GB        3.04-3.11 GB
//   python3.11, ratio to the floor      2.33-2.67x     1.88-2.47x
// Sorting each file's rows by key before the write changed nothing (the
// pool's batches already land in few places of each tree). Where the
// Linux run's time goes now, all of it on SQLite's one writer: about
// 52-67 s of row inserts in the pool, 12 s for each of the two node index
// builds (the sqlite3 tool gives the same for CREATE INDEX on the kept
// file, with 4 or 8 sorter threads), 10-16 s for the resolved calls
// (each lands on a leaf page of a 9 GB file), 11 s for the edge index.
// The file ends at 8.8 GB and the WAL of the load at 9.3 GB, about 18 GB
// written on a disk that writes 300 MB/s here; both runs' spread follows
// the page cache filling up (24 GB of memory). One SQLite writer and
// these rows cannot come near 2x the floor (about 25 s): the inserts in
// the pool alone, sorted and in one transaction, would take over 30 s
// (1.1 us a node and 1.5 us an edge, measured with the sqlite3 tool on
// the graph of the tree's kernel/ and net/ folders).
// Then a bulk load's WAL started over past 1 GB (the next transaction
// waits for one background checkpoint, 5-8 s in all): the WAL peaks at
// 2.8 GB instead of 9.3 GB, the load's disk use at about 11 GB instead of
// 18 GB; the full index 112-124 s against 107-129 s, the same within the
// noise.
//
// The call resolution by evidence (imports, receivers, scopes, builtins, C
// includes and static functions, each pending call's evidence stored)
// against the build just before it, old and new binaries interleaved on a
// shared machine (Linux: old, new, old, new, new, old at load 12-37;
// python3.11: three pairs at load 33-36):
//                                       before            after
//   Linux 6.1, full index               324, 220, 195 s   227, 193, 184 s
//              peak RSS                 2.30-2.46 GB      2.89-3.06 GB
//              edges                    12,863,684        12,768,364
//   python3.11, full index              4.1, 5.1, 3.6 s   4.2, 4.4, 3.8 s
//               peak RSS                238-242 MB        240-273 MB
// No growth of the index time within the machine's noise; the peak grows
// by about a fifth on Linux (the evidence kept with each pending call).
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "backend/backend.h"
#include "base/atomic_file.h"
#include "index/auto_index.h"
#include "index/content_digest.h"
#include "index/index_pool.h"
#include "index/quiet_index.h"
#include "index/source_collection.h"
#include "parse/grammars.h"
#include "parse/parse_source_file.h"
#include "store/datalog_store.h"

namespace fs = std::filesystem;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Read, parse and walk every node: what any indexer must at least pay.
void parse_and_walk(parser::ParserCache& cache, const indexing::PoolFile& file) {
  auto text = base::read_file(file.disk_path);
  if (!text) return;
  auto language = parser::language_from_extension(parser::source_extension(file.disk_path));
  TSParser* p = cache.get_or_create(language);
  if (!p) return;
  TSTree* tree = ts_parser_parse_string(p, nullptr, text->data(), static_cast<uint32_t>(text->size()));
  if (!tree) return;
  TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree));
  volatile std::size_t visited = 0;
  for (;;) {
    visited = visited + 1;
    if (ts_tree_cursor_goto_first_child(&cursor)) continue;
    while (!ts_tree_cursor_goto_next_sibling(&cursor))
      if (!ts_tree_cursor_goto_parent(&cursor)) goto done;
  }
done:
  ts_tree_cursor_delete(&cursor);
  ts_tree_delete(tree);
}

double parse_floor(const std::vector<indexing::PoolFile>& files, std::size_t threads) {
  auto start = std::chrono::steady_clock::now();
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      parser::ParserCache cache;
      for (std::size_t i = next++; i < files.size(); i = next++) parse_and_walk(cache, files[i]);
    });
  for (auto& t : pool) t.join();
  return seconds_since(start);
}

void copy_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::skip_symlinks, ec);
  if (ec) fmt::print(stderr, "copy stopped early: {}\n", ec.message());
}

// A digest of every stored node and edge column, so that runs before and
// after a change of the write path can be compared for identical graphs.
std::string graph_digest(const backend::Backend& graph) {
  datalog_store::DatalogStore* store = graph.embedded_store();
  if (!store) return "(not the embedded store)";
  std::string text;
  for (const char* script :
       {"?[id, name, node_type, file_path, start_line, end_line, start_col, end_col, signature, return_type, "
        "framework_role] := *code_node{id, name, node_type, file_path, start_line, end_line, start_col, end_col, "
        "signature, return_type, framework_role}",
        "?[source, target, relation, target_name, call_line, tier, confidence, extractor] := *code_edge{source, "
        "target, relation, target_name, call_line, tier, confidence, extractor}"}) {
    auto result = store->run_script(script, datalog::Mode::ReadOnly);
    if (!result) return result.error().message();
    for (const auto& row : result->rows) {
      for (const auto& cell : row) text += cell.to_json() + '\x1f';
      text += '\n';
    }
  }
  if (const char* dump = std::getenv("CVN_BENCH_DUMP")) (void)base::write_file_atomically(dump, text);
  return indexing::blake3_hex(text).substr(0, 16);
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: {} FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path work = fs::temp_directory_path() / fmt::format("cvn-index-bench-{}", ::getpid());
  const fs::path root = work / "project";
  copy_tree(argv[1], root);
  setenv("CVN_CACHE_ROOT", (work / "cache").c_str(), 1);
  indexing::QUIET_INDEX.store(true);
  // Per-file log lines would be timed too; a normal run logs at warning level.
  spdlog::set_level(spdlog::level::warn);

  auto files = indexing::collect_source_files(root, {});
  if (!files) {
    fmt::print(stderr, "{}\n", files.error().message());
    return 1;
  }
  const std::size_t threads = indexing::pool_worker_count(files->size(), indexing::available_cpus());
  const double floor = parse_floor(*files, threads);

  backend::WatchConfig config{.root = root};
  double full = 0, unchanged = 0, index_peak_mb = 0;
  {
    auto graph = backend::Backend::connect("datalog", root, config);
    if (!graph) {
      fmt::print(stderr, "{}\n", graph.error().message());
      return 1;
    }
    auto start = std::chrono::steady_clock::now();
    auto written = backend::auto_index(*graph, config);
    full = seconds_since(start);
    // Read before the digest, which holds every row of the graph at once
    // and would otherwise be the peak on a large tree.
    index_peak_mb = peak_rss_mb();
    if (!written) fmt::print(stderr, "index run failed: {}\n", written.error().message());
    auto counts = graph->counts();
    const char* digest = std::getenv("CVN_BENCH_DIGEST");
    if (counts)
      fmt::print("graph: {} nodes, {} edges, digest {}\n", counts->nodes, counts->edges,
                 digest && std::string_view(digest) == "0" ? std::string("(skipped)") : graph_digest(*graph));
  }
  {
    auto graph = backend::Backend::connect("datalog", root, config);
    auto start = std::chrono::steady_clock::now();
    if (graph) (void)backend::auto_index(*graph, config);
    unchanged = seconds_since(start);
  }
  fmt::print("files: {} on {} parser threads\n", files->size(), threads);
  fmt::print("parse floor (read+parse+walk): {:.3f} s\n", floor);
  fmt::print("full index (written+resolved):  {:.3f} s  ratio {:.2f}x floor (target <= 2x)\n", full, full / floor);
  fmt::print("no-change run:                 {:.3f} s  {:.1f}% of full (target < 5%)\n", unchanged,
             100.0 * unchanged / full);
  fmt::print("peak RSS of the full index: {:.0f} MB\n", index_peak_mb);
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
