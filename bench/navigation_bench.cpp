// Response times of the navigation tools on a large project, through the
// server's own tool table: code_get, code_callers, code_callees and
// code_search on a sample of symbol names, code_get on fragments of them
// and right after the graph generation moved, code_files in fast mode, and
// code_grep against running rg with the same pattern on the same tree.
//
// code_grep figures (p50 in ms over 10 calls; loaded machine, ranges over
// 2-3 runs; the big tree is copies of /usr/lib/python3.11 and /usr/include
// side by side, 22,613 files, where the picked pattern 'make' prints
// 15.7 MB, 115k lines, 22k hits):
//   tree                  code_grep        rg              ratio
//   python3.11, before    42-63            36-47           1.19-1.51
//   python3.11, after     12.2-15.2        10.6-12.4       1.05-1.23
//   big tree, before      16,270-18,961    254-286         64-66
//   big tree, after       166-201          100-124         1.52-1.88
//   then, ranking on one thread / in 1 MB chunks on up to 6 threads:
//   python3.11, one       13.1-14.0        11.1-12.5       1.12-1.18
//   python3.11, chunked   12.3-19.4        11.4-13.9       1.09-1.39
//   big tree, one         197-248          105-162         1.53-1.93
//   big tree, chunked     142-261          105-231         1.13-1.35
// Before, the root replacement in the output was quadratic, and every
// child was forked from a process holding the loaded graph, which made rg
// itself slow here too (60-80 ms per start at ~300 MB). Then ranking the
// large output after rg ends (lower-casing, candidate lines, 22k hits
// built) took 40-70 ms on one thread; outputs over 1 MB are now ranked in
// chunks on a few threads. The python3.11 output (340 KB) stays on one
// thread: its two rows differ by noise only.
//
// Usage: navigation_bench [--in-place] FOLDER [SAMPLES]
// The folder is copied into a temp folder first (indexing writes its state
// under the project root), indexed into a temp CVN_CACHE_ROOT and served
// from there; nothing outside the temp folder is written. With --in-place
// the folder itself is indexed (incrementally) into the CVN_CACHE_ROOT of
// the environment, for a tree too large to copy and index on every run.
//
// Figures (p50, ms; a shared machine, old and new binaries run one after
// the other, ranges over 2-3 runs). python3.11 is /usr/lib/python3.11
// (665 files, 176k nodes); the large tree is a copy of it beside
// /usr/include without boost and node (6172 indexed files, 433k nodes):
//                             python3.11            large tree
//                          before     after      before     after
//   code_get               176-216    0.09-0.12  444-579    0.09-0.13
//   code_search            161-172    0.25       435-607    0.64-0.92
//   code_files fast        12.7-13.9  0.02-0.03  51-74      0.07-0.11
//   code_get after an edit  (every    160-186    (every     461-492
//                            call)                call)
// Before, every code_get and code_search dumped and scanned all stored
// nodes, and every listing counted the graph's distinct paths with a
// query; now they read the node list kept with the graph snapshot, which
// the first symbol lookup after an edit dumps again (about what each call
// cost before).
//
// The listing tools, then every navigation tool, served from the graph
// tables kept beside the snapshot (p50, ms; a shared, loaded machine).
// python3.11: /usr/lib/python3.11, 665 files, 176k nodes, 214k edges.
// Linux: the Debian linux-source-6.1 tree (6.1.195), 56,121 files, 10.3M
// nodes, 12.7M edges, indexed in place once (--in-place, 110 s). "Before"
// is what the issue measured, every call dumping every node.
//                         python3.11           Linux 6.1
//                         before   after       before     after
//   code_structure        276      0.010       ~34,000    3.1
//   code_structure full            0.112                  3.4
//   code_toc              289      0.005       ~34,000    0.15
//   code_toc full                  3.4                    0.48
//   code_overview         329      0.006       26-45 s    0.008
//   code_summary                   0.000                  0.000
//   code_map                       0.020                  3.4
//   code_files graph               0.28                   42 (prints 56k lines)
//   code_hotspots (each)           0.003-0.006 62-68 s    0.004
//   code_related          261      0.28        21-27 s    0.48
//   code_context                   0.85                   21 (2,900 before
//                                                         the biography fix)
//   code_signature                 0.028                  0.26
//   code_error_context             0.24                   1.8
//   code_get / callers / callees / search:  0.12 / 0.014 / 0.012 / 0.31
//                                           Linux 0.37 / 0.12 / 0.014 / 16
// The first call of a server then still dumped the graph it keeps:
// python3.11 code_get 221, code_search 327, code_callers 474, code_overview
// 680, code_structure 719, code_hotspots 679; Linux code_get 13.6-17.3 s,
// code_search 13.1-15.0 s, code_callers 46-50 s, code_overview 24 s,
// code_structure 23 s, code_hotspots 50-57 s.
//
// Then the kept copies were built from streamed scans of the store's tables
// (rows as views in key order: no value copies, no sort) rather than from
// the dumps, the call graph from the kept node list with its placeholder
// names resolved by lookups, the name lookups made on first use, and a
// server that opens a graph with nodes reads it ahead on a thread of its
// own beside the start-up index run. "cold" is a first call with nothing
// kept (as before); "read ahead" the whole build at open; "first" a tool's
// first call after it (p50 or single figures, ms; shared, loaded machine):
//                            python3.11             Linux 6.1
//                            before     after       before       after
//   code_get after an edit   160-186    103-143     13.6-17.3 s  14.4 s
//   first code_get cold      221-316    154-184     13.6-17.3 s  14.5-20.8 s
//   first code_search cold   320-403    154-164     13.1-39 s    9.6-14.7 s
//   first code_callers cold  474-524    382-414     46-71 s      35-45 s
//   first code_callees cold  841        386-410                  37-49 s
//   first code_overview cold 309-680    285-304     24-45 s      37 s
//   first code_structure cold 370-719   279-318     23-34 s      24-33 s
//   first code_toc cold                 285-316     ~34 s        30-38 s
//   first code_hotspots cold 679-718    504-534     50-68 s      45-47 s
//   first code_related cold             295-317     21-27 s      24-31 s
//   read ahead at open                  403-797                  64-81 s
//   first code_get                      0.10-0.15                0.58-0.72
//   first code_search                   0.36-0.70                18-19
//   first code_callers / callees        0.03-0.08                0.05 / 0.02
//   first code_overview                 1.2-2.4                  92-100
//   first code_structure                6.2-11.7                 602-776
//   first code_toc                      0.02-0.03                0.17-0.26
//   first code_hotspots                 0.8-1.1                  54-77
//   first code_related                  8.9-19.6                 1,098-1,141
// The per-call figures above stand (Linux code_search 26, code_context
// 21-23, code_files graph 63-72, code_structure 7-10, the rest under 7).
// After the read ahead every tool's first call is under 2 s on Linux
// (5.2-6.1 GB resident for the whole run). The start-up index run of an
// unchanged Linux tree takes 7.8 s, the read ahead beside it far longer;
// it builds the lightest part first (the node list and its lookups, then
// the listing tables, then the call graph, during which symbol lookups are
// answered), so a first call that comes before it ends waits only for what
// it reads (the figures above were taken with the call graph built first,
// holding the node list meanwhile). A call after an edit still reads the whole node list again (on
// Linux a scan of code_node's table, every column of 10.3M rows in a
// 9.6 GB store, then the list's build). Meeting 2 s there cold needs a
// compact copy of the kept lists stored beside the graph, or lists updated
// file by file, which this does not build.
//
// The call graph then became flat arrays over the kept node list (a site
// is a node index and a call line, no strings), ready to be kept in a file
// and mapped (python3.11, ms, shared loaded machine):
//                                before     after
//   call graph build             244-256    125-130 (the edge scan alone
//                                           100-105 of it: 27,941 edges)
//   heap the call graph keeps    12.5 MB    0.7 MB
//   first code_callers cold      326-391    288-318
//   first code_callees cold      399-403    188-316
//   read ahead at open           636-767    647-664
//   code_callers / callees p50   0.019-0.024 / 0.012-0.019   0.013-0.017 / 0.012-0.013
//   peak RSS of the whole run    247-258 MB 236-242 MB
// On a synthetic graph of the Linux tree's size (bench/call_graph_bench:
// 10.3M nodes, 12.9M edges, no store) the build went from 140 s to 24 s
// and the heap it keeps from 3.7 GB to 188 MB; loaded from a kept copy it
// is ready in 1.5 s.
//
// Then the copies went to the next server run: after a read ahead from the
// store they are written beside it (navigation.copy, 1.9 GB on Linux) for
// the store's write stamp, and a server on an unchanged store maps them;
// the node lists' lookups became sorted index arrays, code_related's
// folded-name map one pass over the names (ms; shared machine, one run
// each; "file" is a server's first call that finds the file before its
// read ahead has run):
//                               python3.11            Linux 6.1
//   read ahead from the store   720-884               48,171
//   read ahead from the file    6.1-8.0               208-880
//   first calls (file)          8.1-30.9              228-767 (code_structure)
//   first calls after the read ahead from the file
//                               0.03-13.5             0.03-606 (code_structure)
//   first calls cold, no file   117-490               13,135-36,015
//   code_get after an edit      208                   21,725 (the file no
//                                                     longer matches: the
//                                                     whole node list again)
//   code_related / code_context 0.9-1.3 / -           2.7 / 0.21 per call
//                                                     (0.47 / 28 before)
// Peak resident 4.8 GB for the Linux run (6.4 GB before). Cold first calls
// are those of the first server on a graph, or of one whose store was
// written since the file: an edit still costs a read of the whole node
// list, as before.
//
// Then the start: calls no longer wait at the gate for change detection,
// and the server no longer counts the graph before it answers (the counts
// walked 3.2 GB of index pages). Measured with the built `cvn mcp` over
// its pipes on the Linux tree (in-process server, one run each, shared
// machine at load 25-45; ms after the process started):
//   initialize answered                 2,796-5,964 before, 82-126 after
//   restart, kept-copy file current:    first call (code_get) at 1,250;
//                                       nine tools' first calls all done
//                                       by 1,978; peak resident 1.1 GB
//   restart, no current file:           first code_get 13,864-47,157,
//                                       code_callers 10,606-39,611 more;
//                                       peak resident 4.1-4.4 GB
//   fresh cache, during the index:      each call 3,004-3,044 (the 3 s
//                                       wait, then progress text or the
//                                       partial answer, no error); the
//                                       wait is now from the start only
//   after a one-file edit (watcher in): code_get 17,552, code_callers
//                                       7,017, code_search 884 (the whole
//                                       node list and call graph again)
//
// Then a callers answer that lists no caller of a function names where it
// is used as a value (a callback, `key=`, an ops table's entry): rg over
// the tree, or over a C static's own unit alone. code_callers p50 / p90 on
// python3.11's 50 sampled names (ms; served table, two pairs alternated,
// load 14-15): before 0.70-0.79 / 2.85-3.17, after 12.1-15.7 / 15.9-28.2
// (about half the sample has no caller: each such answer runs rg once,
// ~10 ms on this tree, 0.8 s on the Linux tree for a function that is not
// a .c file's static).
//
// A C static's own unit is then read in-process (no rg child), and an
// uncalled function stored in a struct field runs one rg over the C and
// C++ files for the calls through that field. code_callers p50 / p90 on
// drivers/net/ethernet/intel/{e1000e,igb} (42 files, 300 names, two
// pairs alternated, load 2.1-2.9): before 6.5-6.9 / 8.4-8.7, after
// 1.7 / 8.8-9.3 (the p90 within the spread).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <malloc.h>
#include <unistd.h>

#include "backend/backend.h"
#include "backend/graph_generation.h"
#include "backend/watch_config.h"
#include "base/output.h"
#include "base/process.h"
#include "index/auto_index.h"
#include "index/structure_cache.h"
#include "mcp/graph_snapshot.h"
#include "mcp/graph_tables.h"
#include "mcp/kept_copies.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "tools/navigation/register_tools.h"

#include "bench_timing.h"

namespace {

using bench_timing::Clock;
using bench_timing::Figures;
using bench_timing::milliseconds_since;
using bench_timing::percentiles;

void print_row(std::string_view label, const Figures& figures, std::string_view target) {
  base::print("{:<28} p50 {:>9.3f} ms   p90 {:>9.3f} ms   {}\n", label, figures.p50, figures.p90, target);
}

// Times one call per argument set; the first call of a tool (which may
// build the call-graph snapshot) is made beforehand and not counted.
Figures time_tool(const mcp::ToolTable& table, mcp::McpServerState& state, std::string_view tool,
                  const std::vector<nlohmann::json>& argument_sets) {
  std::vector<double> times;
  auto warm = mcp::RequestContext::unlimited();
  if (!argument_sets.empty()) (void)mcp::dispatch_tool(table, state, tool, argument_sets.front(), warm);
  for (const nlohmann::json& arguments : argument_sets) {
    auto context = mcp::RequestContext::unlimited();
    const auto start = Clock::now();
    auto result = mcp::dispatch_tool(table, state, tool, arguments, context);
    times.push_back(milliseconds_since(start));
    if (!result) base::eprint("{} {}: {}\n", tool, arguments.dump(), result.error());
  }
  return percentiles(std::move(times));
}

Figures time_rg(const std::string& pattern, const std::filesystem::path& root, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    base::ProcessRequest search;
    search.argv = {"rg", "-n", "--color=never", "-C", "2", "--max-count=100", "-e", pattern, root.string()};
    search.timeout = std::chrono::seconds(60);
    const auto start = Clock::now();
    auto ran = base::run_process(search);
    times.push_back(milliseconds_since(start));
    if (!ran) base::eprint("rg: {}\n", ran.error().message());
  }
  return percentiles(std::move(times));
}

// The bytes the allocator has handed out and not taken back.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A server state over the opened graph with nothing kept yet, as a server
// has right after it started.
std::shared_ptr<mcp::McpServerState> fresh_state(const std::filesystem::path& root,
                                                 std::shared_ptr<backend::Backend> graph) {
  auto state = std::make_shared<mcp::McpServerState>();
  state->root = root;
  state->backend = std::move(graph);
  state->structure_cache = std::make_shared<indexing::StructureCache>(root, indexing::IgnorePatterns{});
  if (auto loaded = state->structure_cache->load_or_scan_structure(); !loaded)
    base::eprint("structure cache: {}\n", loaded.error().message());
  return state;
}

int run(const std::filesystem::path& source, std::size_t samples, bool in_place) {
  const std::filesystem::path temp = std::filesystem::temp_directory_path() / fmt::format("cvn-navbench-{}", getpid());
  std::filesystem::path root = temp / "project";
  if (in_place) {
    // The folder itself, indexed into the caller's CVN_CACHE_ROOT: a large
    // tree is indexed once and measured many times (the run is incremental).
    root = std::filesystem::absolute(source);
    if (std::getenv("CVN_CACHE_ROOT") == nullptr) {
      base::eprint("--in-place needs CVN_CACHE_ROOT\n");
      return 2;
    }
  } else {
    std::filesystem::create_directories(temp / "cache");
    std::filesystem::copy(source, root,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_symlinks);
    setenv("CVN_CACHE_ROOT", (temp / "cache").c_str(), 1);
  }
  setenv("QUIET_INDEX", "1", 1);

  const backend::WatchConfig config{.root = root};
  auto opened = backend::Backend::connect("datalog", root, config);
  if (!opened) {
    base::eprint("opening the store: {}\n", opened.error().one_line());
    return 1;
  }
  const auto index_start = Clock::now();
  auto indexed = backend::auto_index(*opened, config);
  if (!indexed) {
    base::eprint("indexing: {}\n", indexed.error().one_line());
    return 1;
  }
  const double index_ms = milliseconds_since(index_start);
  auto counts = opened->counts();
  base::print("indexed {} files in {:.0f} ms: {} nodes, {} edges\n", *indexed, index_ms, counts ? counts->nodes : 0,
              counts ? counts->edges : 0);

  auto graph = std::make_shared<backend::Backend>(std::move(*opened));
  auto state = fresh_state(root, graph);
  mcp::ToolTable table;
  handlers_core::register_navigation_tools(table);

  // An even spread over the listed functions, so names from every file
  // and of every popularity are in the sample.
  auto functions = state->backend->list_functions();
  if (!functions || functions->empty()) {
    base::eprint("no functions indexed\n");
    return 1;
  }
  std::vector<nlohmann::json> by_name;
  std::vector<nlohmann::json> by_query;
  const std::size_t step = std::max<std::size_t>(1, functions->size() / samples);
  for (std::size_t i = 0; i < functions->size() && by_name.size() < samples; i += step) {
    by_name.push_back({{"name", (*functions)[i].name}});
    by_query.push_back({{"query", (*functions)[i].name}});
  }
  base::print("sample: {} names of {} functions\n", by_name.size(), functions->size());

  print_row("code_get", time_tool(table, *state, "code_get", by_name), "(target p50 < 20 ms)");
  print_row("code_callers", time_tool(table, *state, "code_callers", by_name), "(target p50 < 20 ms)");
  print_row("code_callees", time_tool(table, *state, "code_callees", by_name), "(target p50 < 20 ms)");
  print_row("code_search", time_tool(table, *state, "code_search", by_query), "(target p50 < 20 ms)");
  // Fragments of the names: the exact and qualified lookups miss, so the
  // substring scan over every name answers.
  std::vector<nlohmann::json> by_fragment;
  for (const nlohmann::json& arguments : by_name) {
    const std::string name = arguments["name"];
    by_fragment.push_back({{"name", name.size() > 4 ? name.substr(1, name.size() - 2) : name + "\x01"}});
  }
  print_row("code_get name fragments", time_tool(table, *state, "code_get", by_fragment), "");
  // The first symbol lookup after the graph changed rebuilds the snapshot.
  // An edit writes the store, whose stamp then no longer matches the kept
  // copy file: the file goes as well, so that the rebuild reads the store.
  const std::optional<std::filesystem::path> kept_copy = mcp::kept_copy_path(*graph);
  auto forget_kept_copy = [&] {
    std::error_code ignored;
    if (kept_copy) std::filesystem::remove(*kept_copy, ignored);
  };
  std::vector<double> rebuilds;
  for (int i = 0; i < 5; ++i) {
    forget_kept_copy();
    backend::bump_graph_generation();
    auto context = mcp::RequestContext::unlimited();
    const auto start = Clock::now();
    (void)mcp::dispatch_tool(table, *state, "code_get", by_name.front(), context);
    rebuilds.push_back(milliseconds_since(start));
  }
  print_row("code_get after an edit", percentiles(std::move(rebuilds)), "(snapshot rebuild)");
  const std::vector<nlohmann::json> listing(samples, nlohmann::json{{"fast", true}});
  print_row("code_files fast", time_tool(table, *state, "code_files", listing), "(target p50 < 5 ms)");

  // The listing tools and the rest of the navigation tools, each on its
  // usual arguments; the first call (which builds the kept tables) is not
  // counted.
  const std::string some_name = (*functions)[functions->size() / 2].name;
  const std::string some_file = (*functions)[functions->size() / 2].file_path;
  const std::vector<std::pair<std::string, nlohmann::json>> others = {
      {"code_overview", nlohmann::json::object()},
      {"code_summary", nlohmann::json::object()},
      {"code_structure", nlohmann::json::object()},
      {"code_structure", {{"summary", false}}},
      {"code_toc", nlohmann::json::object()},
      {"code_toc", {{"compact", false}}},
      {"code_map", nlohmann::json::object()},
      {"code_files", {{"fast", false}}},
      {"code_hotspots", {{"type", "called"}}},
      {"code_hotspots", {{"type", "complex"}}},
      {"code_hotspots", {{"type", "large"}}},
      {"code_related", {{"name", some_name}}},
      {"code_context", {{"name", some_name}}},
      {"code_signature", {{"name", some_name}}},
      {"code_error_context", {{"file", some_file}, {"line", 10}}},
  };
  for (const auto& [tool, arguments] : others) {
    const std::vector<nlohmann::json> repeated(std::max<std::size_t>(samples / 5, 5), arguments);
    print_row(fmt::format("{} {}", tool, arguments.empty() ? "" : arguments.dump()).substr(0, 28),
              time_tool(table, *state, tool, repeated), "(target p50 < 10 ms; 100 ms on Linux)");
  }

  const std::string pattern = (*functions)[functions->size() / 2].name;
  const int grep_runs = 10;
  const std::vector<nlohmann::json> grep_arguments(grep_runs, nlohmann::json{{"pattern", pattern}});
  const Figures grep = time_tool(table, *state, "code_grep", grep_arguments);
  const Figures rg = time_rg(pattern, root, grep_runs);
  print_row(fmt::format("code_grep '{}'", pattern), grep, "");
  print_row("rg, same pattern", rg, fmt::format("(ratio {:.2f}, target <= 1.5)", rg.p50 > 0 ? grep.p50 / rg.p50 : 0));

  // The first call of a server: a state with nothing kept, one per tool,
  // each dropped before the next (on a large tree two kept graphs at once
  // would not fit in memory).
  state.reset();
  const std::vector<std::pair<std::string, nlohmann::json>> first_calls = {
      {"code_get", {{"name", some_name}}},
      {"code_search", {{"query", some_name}}},
      {"code_callers", {{"name", some_name}}},
      {"code_callees", {{"name", some_name}}},
      {"code_overview", nlohmann::json::object()},
      {"code_structure", nlohmann::json::object()},
      {"code_toc", nlohmann::json::object()},
      {"code_hotspots", nlohmann::json::object()},
      {"code_related", {{"name", some_name}}}};
  auto time_first_calls = [&](std::string_view label) {
    for (const auto& [tool, arguments] : first_calls) {
      auto first_state = fresh_state(root, graph);
      auto context = mcp::RequestContext::unlimited();
      const auto start = Clock::now();
      (void)mcp::dispatch_tool(table, *first_state, tool, arguments, context);
      const double first_ms = milliseconds_since(start);
      print_row(fmt::format("first {} {}", tool, label), {first_ms, first_ms}, "(target < 2 s on Linux)");
    }
  };
  forget_kept_copy();
  time_first_calls("(cold)");
  // A server reads the graph ahead on a thread of its own when it opens
  // it; a first call arriving after that read finds it done. The first
  // server of an unchanged graph builds the copies from the store and
  // writes them beside it; the next one maps that file.
  const char* sources[] = {"nothing", "the kept copy file", "the store"};
  for (const char* server : {"read ahead at open", "next server's read ahead"}) {
    auto warmed = fresh_state(root, graph);
    const auto start = Clock::now();
    const mcp::WarmedFrom from = mcp::warm_graph_copies(*warmed);
    const double warm_ms = milliseconds_since(start);
    print_row(server, {warm_ms, warm_ms}, fmt::format("(from {})", sources[static_cast<int>(from)]));
    for (const auto& [tool, arguments] : first_calls) {
      auto context = mcp::RequestContext::unlimited();
      const auto call_start = Clock::now();
      (void)mcp::dispatch_tool(table, *warmed, tool, arguments, context);
      const double first_ms = milliseconds_since(call_start);
      print_row(fmt::format("first {}", tool), {first_ms, first_ms}, "(target < 2 s on Linux)");
    }
  }

  // A server's first calls that come before its read ahead ends but find
  // the file the server before it wrote.
  time_first_calls("(file)");

  {
    // The call graph alone, over the node list the read ahead kept: its
    // build from the edge scan and the heap it keeps.
    auto warmed = fresh_state(root, graph);
    (void)mcp::warm_graph_copies(*warmed);
    std::shared_ptr<const mcp::SnapshotNodes> nodes = warmed->graph_snapshot ? warmed->graph_snapshot->nodes : nullptr;
    if (nodes) {
      std::vector<double> builds;
      double kept_mb = 0;
      for (int i = 0; i < 3; ++i) {
        const std::size_t heap_before = heap_in_use();
        const auto start = Clock::now();
        auto built = mcp::build_call_graph(
            nodes, [&](const auto& visit) { return graph->scan_call_edges(visit); }, "", 0);
        builds.push_back(milliseconds_since(start));
        kept_mb = built ? static_cast<double>(heap_in_use() - heap_before) / 1e6 : 0;
      }
      print_row("call graph build", percentiles(std::move(builds)), fmt::format("({:.1f} MB kept)", kept_mb));
      std::vector<double> scans;
      std::size_t edges = 0;
      for (int i = 0; i < 3; ++i) {
        edges = 0;
        const auto start = Clock::now();
        (void)graph->scan_call_edges([&](const backend::CallEdgeView&) { ++edges; });
        scans.push_back(milliseconds_since(start));
      }
      print_row("  of which the edge scan", percentiles(std::move(scans)), fmt::format("({} CALLS edges)", edges));
    }
  }

  std::error_code ignored;
  if (!in_place) std::filesystem::remove_all(temp, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const bool in_place = std::erase(arguments, "--in-place") > 0;
  if (arguments.empty()) {
    base::eprint("usage: navigation_bench [--in-place] FOLDER [SAMPLES]\n");
    return 2;
  }
  const std::size_t samples = arguments.size() > 1 ? std::max(1, std::atoi(arguments[1].c_str())) : 50;
  return run(arguments[0], samples, in_place);
}
