// Speed target of the pattern-reasoning pass: on a large TypeScript and
// JavaScript tree it costs at most 20 % of a full index run.
//
// Usage: pattern_pass_bench FOLDER
// The folder is copied into a temp folder, indexed into a temp
// CVN_CACHE_ROOT (timed), then the pass runs on that graph (timed) with
// CV_PATTERNS on and the model verification off; nothing outside the temp
// folder is written.
//
// Figures (ms; a shared machine while a clean-clone build ran) on the
// project's fetched npm sources (third_party/npm/node_modules, 3,969
// indexed files, 568k nodes): the pass took 16,915 against a 21,981 index
// (77 %) while every method's header and body split its whole file again;
// with each file split once, 4,569 against 7,863 (58 %): reading the node
// list 632, the edges 1,215, the signals 2,137, their writes 170, the
// rules 31. Reading only code nodes and the two relations the signals use,
// only the files of types and methods, and each file's candidate storage
// lines once: 1,247 against 14,818 (8.4 %) and 1,670 against 16,909
// (9.9 %) under a load of 8-13, with the signals stored byte for byte as
// before (20,077 rows, compared through CVN_BENCH_SIGNALS_OUT).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "backend/backend.h"
#include "base/output.h"
#include "bench_timing.h"
#include "index/auto_index.h"
#include "quality/pattern_pass.h"

namespace {

namespace fs = std::filesystem;
using bench_timing::Clock;
using bench_timing::milliseconds_since;

int run(const fs::path& source) {
  const fs::path temp = fs::temp_directory_path() / fmt::format("cvn-patternbench-{}", getpid());
  const fs::path root = temp / "project";
  fs::create_directories(temp / "cache");
  fs::copy(source, root, fs::copy_options::recursive | fs::copy_options::skip_symlinks);
  setenv("CVN_CACHE_ROOT", (temp / "cache").c_str(), 1);
  setenv("QUIET_INDEX", "1", 1);
  setenv("CV_PATTERNS", "1", 1);
  unsetenv("CV_PATTERNS_VERIFY");
  unsetenv("CV_TEXT_PROVIDER");

  const backend::WatchConfig config{.root = root};
  auto opened = backend::Backend::connect("datalog", root, config);
  if (!opened) return base::eprint("opening the store: {}\n", opened.error().one_line()), 1;
  auto start = Clock::now();
  auto indexed = backend::auto_index(*opened, config);
  if (!indexed) return base::eprint("indexing: {}\n", indexed.error().one_line()), 1;
  const double index_ms = milliseconds_since(start);
  start = Clock::now();
  if (auto ran = pattern_reasoning::run_if_enabled(*opened, root); !ran)
    base::eprint("pattern pass: {}\n", ran.error().one_line());
  const double pass_ms = milliseconds_since(start);
  // CVN_BENCH_SIGNALS_OUT=FILE writes the signals the pass stored, sorted, so
  // that two builds of the pass can be compared row for row.
  if (const char* out = std::getenv("CVN_BENCH_SIGNALS_OUT")) {
    auto rows = opened->embedded_store()->run_script(
        "?[node_id, signal, value, confidence] := *cg_signal{node_id, signal, value, confidence}",
        datalog::Mode::ReadOnly);
    std::string text;
    if (rows)
      for (const auto& row : rows->rows) {
        for (const auto& cell : row) text += cell.to_text() + "\t";
        text += "\n";
      }
    std::ofstream(out) << text;
  }
  auto counts = opened->counts();
  base::print("indexed {} files ({} nodes) in {:.0f} ms; pattern pass {:.0f} ms = {:.1f} % (target <= 20 %)\n",
              *indexed, counts ? counts->nodes : 0, index_ms, pass_ms, 100.0 * pass_ms / index_ms);
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    base::eprint("usage: pattern_pass_bench FOLDER\n");
    return 2;
  }
  return run(argv[1]);
}
