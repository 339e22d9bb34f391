// The processor work of one file's edit, without the watch loop around it:
// the watcher's per-file pass (file_index_pass.h) run EDITS times on one
// file of a tree already indexed, each time with a new function put at the
// top of the file (as watch_bench --tree edits), then once more with the
// file as it was. Run under callgrind its instruction counts are the same
// whatever else the machine does, where a timed run beside others' builds
// measures mostly the wait for a processor:
//
//   edit_cost_bench FOLDER FILE [EDITS]        (default 10 edits)
//   valgrind --tool=callgrind --instr-atstart=no edit_cost_bench FOLDER FILE 10
//
// FOLDER must be indexed into the CVN_CACHE_ROOT of the environment (the
// first run indexes it, as watch_bench --tree does; CVN_BENCH_TREE_INDEXED=1
// skips that run's check of every file). Under callgrind only the edits
// are counted: the instrumentation starts before the first and stops after
// the last (the rest runs uninstrumented). Each edit is counted in two
// parts, as the watcher runs it: until its symbols are committed (what a
// query waits for: `index_file`) and the rest (its flow rows: `finish`).
// CVN_BENCH_LEAVE_EDITED=1 leaves the file (and the store) as the last
// edit made them, for comparing the stores two builds' edits leave; the
// file must then be put back by hand.
// CVN_BENCH_KEEP_TREES=1 keeps the worker's syntax trees between edits,
// as a worker does for a file edited again; by default every edit parses
// from nothing, as a file's first edit in a session does.
//
// Prints the processor time of each part (the process's, so the id stem's
// lookup on its own thread counts in), median and mean over the edits.
//
// A store of Linux 6.1's kernel, mm, lib, include and arch/x86/include
// (7,488 files, 542,476 nodes, 711,137 edges), 3 edits and the putting
// back, instructions per edit (callgrind's total over the four, / 4; in
// brackets until the symbols committed, then the flow rows):
//                         before                after
//   kernel/sched/core.c   1,437M (833 + 595)    1,249M (760 + 480)
//   mm/page_alloc.c       1,275M (699 + 568)    1,095M (632 + 455)
//   kernel/workqueue.c      737M (432 + 300)      636M (391 + 240)
//   mm/memory.c             832M (440 + 388)      723M (409 + 310)
//   lib/vsprintf.c          442M (253 + 187)      388M (233 + 153)
//   mm/madvise.c            204M (119 +  83)      179M (111 +  67)
// What came off: each C file's comments blanked once for its half dozen
// readers of directives (it was six times), and its directive lines found
// once for them (five times), the literal skip that the macro readers ask
// at every byte testing the byte first, code flags a byte each instead of
// a bit, JSON strings (the id lists bound as one parameter) quoted by
// runs; in the flow rows' write, no touched-name sets for blocks and
// variables, no read-back of recorded calls (blocks and variables make
// none), hashed edge lookups, and of the symbols' edges only those into
// the flow rows read. Every stored row the same, before and after (both
// binaries' stores dumped whole, after a full index, after these edits
// left in and after they were put back; the parse's records compared by
// c_parse_bench's digests).
// Left: the grammar's parse (about 290M of core.c's 760M), the walk
// (83M) and the store's own reads and updates of every row a moved line
// rewrites.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "backend/backend.h"
#include "index/auto_index.h"
#include "index/directory_scan.h"
#include "index/ignore_patterns.h"
#include "index/script_language.h"
#include "index/structure_cache.h"
#include "index/watch/file_index_pass.h"
#include "parse/file_graph.h"
#include "store/datalog_store.h"

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A new file renamed over the old one: a tree hard-linked to a corpus is
// never written through.
bool replace_text(const fs::path& path, const std::string& text) {
  const fs::path fresh = path.string() + ".edit-cost-new";
  {
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  std::error_code error;
  fs::rename(fresh, path, error);
  return !error;
}

double process_cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void print_times(const char* what, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double m : ms) sum += m;
  fmt::print("{}: median {:.2f} ms, mean {:.2f} ms, fastest {:.2f} ms of processor time ({} edits)\n", what,
             ms[ms.size() / 2], sum / static_cast<double>(ms.size()), ms.front(), ms.size());
}

int run(const fs::path& given_root, const fs::path& given_file, std::size_t edits) {
  if (std::getenv("CVN_CACHE_ROOT") == nullptr) {
    fmt::print(stderr, "needs CVN_CACHE_ROOT (where the tree is indexed)\n");
    return 2;
  }
  ::setenv("CV_EMBED_AUTO", "false", 1);
  spdlog::set_level(spdlog::level::warn);
  std::error_code error;
  const fs::path root = fs::canonical(given_root, error);
  const fs::path file = fs::canonical(given_file.is_absolute() ? given_file : root / given_file, error);
  if (error || !fs::is_regular_file(file)) {
    fmt::print(stderr, "no such file: {}\n", given_file.string());
    return 2;
  }
  const std::string key = "./" + fs::relative(file, root).string();
  const backend::WatchConfig config{.root = root};
  auto opened = backend::Backend::connect("datalog", root, config);
  if (!opened) {
    fmt::print(stderr, "cannot open the store: {}\n", opened.error().message());
    return 1;
  }
  if (std::getenv("CVN_BENCH_TREE_INDEXED") == nullptr) {
    ::setenv("QUIET_INDEX", "1", 1);
    auto indexed = backend::auto_index(*opened, config);
    if (!indexed) {
      fmt::print(stderr, "indexing: {}\n", indexed.error().one_line());
      return 1;
    }
  }
  const backend::Backend backend = std::move(*opened);
  indexing::StructureCache cache(root, config.ignore_patterns);
  if (auto loaded = cache.load_or_scan_structure(); !loaded) {
    fmt::print(stderr, "structure cache: {}\n", loaded.error().message());
    return 1;
  }
  parser::ParserCache parsers;
  if (const char* keep = std::getenv("CVN_BENCH_KEEP_TREES"); keep != nullptr && *keep == '1')
    parsers.keep_trees(8, 512 << 10);

  // The watcher reads every C file's macros once, as it starts
  // (backend/cross_file_calls.h): not an edit's work.
  if (auto read = backend.embedded_store()->read_macro_callers(); !read) {
    fmt::print(stderr, "reading the macros: {}\n", read.error().message());
    return 1;
  }
  const std::string original = read_text(file);
  std::vector<double> until_visible, rest;
  int status = 0;
  CALLGRIND_START_INSTRUMENTATION;
  // The last round puts the file back as it was.
  const char* leave_text = std::getenv("CVN_BENCH_LEAVE_EDITED");
  const bool leave_edited = leave_text != nullptr && *leave_text == '1' && edits > 0;
  for (std::size_t round = 0; round < edits + (leave_edited ? 0 : 1); ++round) {
    const std::string name = fmt::format("cvn_edit_cost_probe_{}", round);
    const bool put_back = round == edits;
    if (!replace_text(file, put_back ? original : fmt::format("int {}(void) {{ return {}; }}\n", name, round) + original)) {
      fmt::print(stderr, "cannot write {}\n", file.string());
      status = 1;
      break;
    }
    // What the worker does before the pass (file_workers.cpp's apply).
    const std::optional<std::uint64_t> indexed_digest = cache.indexed_hash(file);
    const parser::Language language = indexing::language_of_file(file.filename().string(), file);
    cache.upsert_file_entry(file, language,
                            indexing::read_file_stamp(file, /*follow_links=*/true).value_or(indexing::FileStamp{}));
    const double begun = process_cpu_ms();
    std::unique_ptr<watcher::FlowRowsDue> due;
    const watcher::IndexOutcome outcome =
        watcher::index_file(key, parsers, backend, cache, indexed_digest, &due, {}, [] { return false; });
    const double visible = process_cpu_ms();
    std::optional<watcher::IndexOutcome> finished;
    if (due) finished = due->finish(backend, cache);
    const double done = process_cpu_ms();
    // (Putting back a file no edit changed finds it unchanged.)
    const bool unchanged = put_back && outcome == watcher::IndexOutcome::Unchanged;
    if ((outcome != watcher::IndexOutcome::Indexed && !unchanged) ||
        (due && finished != watcher::IndexOutcome::Indexed)) {
      fmt::print(stderr, "edit {} of {} was not indexed\n", round, key);
      status = 1;
      break;
    }
    if (!put_back) {
      until_visible.push_back(visible - begun);
      rest.push_back(done - visible);
      auto meta = backend.embedded_store()->get_symbol_meta(graph::node_id(key, parser::NodeKind::Function, name));
      if (!meta || !meta->has_value()) {
        fmt::print(stderr, "edit {} of {}: its function is not in the graph\n", round, key);
        status = 1;
        break;
      }
    }
  }
  CALLGRIND_STOP_INSTRUMENTATION;
  if (status != 0 && read_text(file) != original) (void)replace_text(file, original);
  fmt::print("{} ({} bytes):\n", key, original.size());
  print_times("  until the symbols committed", until_visible);
  print_times("  the flow rows after", rest);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fmt::print(stderr, "usage: edit_cost_bench FOLDER FILE [EDITS]\n");
    return 2;
  }
  return run(argv[1], argv[2], argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 10);
}
