// The diagram run and the graph export against reading the whole graph
// they start from, on a large project: each should stay within twice the
// time of opening the store and reading all nodes and edges (its scans;
// until the reports read the graph compactly, the dumps into row records),
// and within 4 GB resident on the Linux tree.
//
// Usage: reports_bench [--in-place [--as-indexed]] FOLDER [RUNS]
// The folder is copied into a temp folder (the commands write under the
// project root), indexed into a temp CVN_CACHE_ROOT, and measured there;
// nothing outside the temp folder is written. With --in-place the folder
// itself is indexed (incrementally) into the CVN_CACHE_ROOT of the
// environment and the export goes to a temp folder, for a tree too large
// to copy and index on every run; --as-indexed then measures the store as
// it is, without the index run (a store whose files were changed since and
// not yet taken in by a server, whose relinking alone can take minutes on
// the Linux tree). Each step runs in a child process of its
// own, so that the peak resident size printed beside it is that step's;
// run it under a memory limit on a large tree. Prints the best of RUNS
// (default 3; 0 indexes and stops) for each, the two ratios and the
// largest peak of each step.
//
// Figures (best of 2 or 3, ms; a shared, loaded machine) on /usr/lib/python3.11
// (665 files, 176k nodes, 214k edges):
//                          read all   diagrams          export
//   first build            565        1061 (1.88x)      2931 (5.18x)
//   streamed export,       459        618 (1.35x)       1321 (2.88x)
//   views side by side
//   views, edges and       444        (not changed)     844 (1.90x)
//   nodes on three threads,
//   escaping by runs
// The export first built a JSON tree of every node and edge before writing;
// it now writes the text directly, its three large members on threads of
// their own, and hands the pieces to the file unjoined. What remains is the
// flush of the document to disk before the rename.
//
// The Linux 6.1 sources (Debian's linux-source-6.1, its top-level
// .gitignore removed since an untracked copy honours it as git would;
// 56,123 files, 10.3M nodes, 12.7M edges; one run at load ~5, 6 min 48 s
// in all with the index, peak resident 22 GB):
//   read all 60,719   diagrams 95,840 (1.58x)   export 112,317 (1.85x)
// With the compact graph built from its rows while a thread of its own
// scans the store, the rows formatted in a sliding window and the file
// handed to the disk as it grows (10.4M nodes, 12.8M edges, a 6.0 GB
// document; one run, shared machine):
//   read all 8,673    diagrams 16,257 (1.87x)   export 25,730 (2.97x)
// `cvn export` alone on the same graph: 37.2 s before, 29.2 s after (peak
// 2.0 and 2.2 GB). What remains is mostly the flush of the document, about
// 10 s at this disk's 620 MB/s, which can start only once the diagrams
// (first in the document, drawn from the whole graph) are written.
// With the rows formatted straight into reused buffers, the store's counts
// taken on a connection of their own during the scans (the diagram run no
// longer counts at all) and the documents read beside the views (best of
// 2, load 13-17 on the shared machine; the same build of main measured
// just after: read all 9,564, diagrams 17,414 (1.82x), export 23,364
// (2.44x), so a run's figures move by a few seconds with the load):
//   read all 9,156    diagrams 17,023 (1.86x)   export 26,092 (2.85x)
// `cvn export` alone, runs of main and of this build taking turns: main
// 28.2 and 30.5 s (peak 2.20 GB), now 24.8 and 26.1 s (peak 2.05 GB);
// `cvn diagrams --no-upload` 16.6 and 16.2 s against 15.6 and 17.4 s.
// Where an export's time goes on the Linux graph (timing marks, loaded
// machine): opening 2 s, the compact read 20-40 s, the views 1.2-1.4 s,
// the counts up to 4.5 s on a cold cache (now beside the scans), the rows
// and the flush 8.7-9.6 s for the 6.0 GB, about this disk's rate. The rows cannot go to the disk
// before the diagrams are drawn: their place in the file follows the
// diagrams' length, and putting the diagrams in front afterwards
// (FALLOC_FL_INSERT_RANGE) moves whole blocks only, so it would need
// padding that changes the file's bytes. The export is then at least the
// compact read plus ~9 s of disk, above twice a bare scan of ~9 s.
// With the store's tables scanned in pieces on eight threads (cut by key
// while they are scanned, each piece taken in on its own thread and the
// pieces joined in key order), the counts taken from those scans instead of
// a second pass, and the export's pages let go once on disk so that they no
// longer push the store out of the page cache (best of 2, load about 20,
// only 4-8 GB of the 8.8 GB store in the page cache; this build, then main
// just after it):
//   this build: read all 11,942   diagrams 8,615 (0.72x)    export 17,129 (1.43x)
//   main:       read all 13,624   diagrams 17,574 (1.29x)   export 32,534 (2.39x)
// Peaks 2.9 GB against 2.1 GB (the pieces and their join overlap). Where an
// export's time goes now (timing marks, one run): nodes scanned 7.0 s and
// joined 1.2 s, the id index 1.2 s, edges 2.5 s, views 1.3 s, rows and
// flush 8.8 s; the scans are bound by the reads of the store's pages that
// are not in the page cache.
// Taken again after the call edges gained their later call lines (one run,
// load 50-56, the store written minutes before): read all 13,158, diagrams
// 32,785 (2.49x), export 38,991 (2.96x), peaks 2.8 GB; `cvn export` alone
// 51.6 s at 2.74 GiB peak, `cvn diagrams --no-upload` 31.6 s at 2.76 GiB
// (/usr/bin/time -v). Within 4 GB; the ratios above 2x on a machine this
// loaded, which the earlier rows (load about 20) do not tell apart from a
// slower build.
// With the node list's and the edges' rows taken in by chunks that are
// handed back as they are laid out (never held twice while a piece grows
// or is joined) and one endpoint per node left implicit (one run, --in-place
// on a store just written, load 11-15): read all 17,036, diagrams 7,470
// (0.44x), export 12,224 (0.72x), peaks 1.99 GB. `cvn export` and `cvn
// diagrams --no-upload` on the same store (/usr/bin/time, load 12-15): the
// build before 10.6 s and 6.0 s at 2.78 GiB (2.98 GB) each, this one 10.7 s
// and 5.1 s at 1.95 GiB (2.09 GB).
// Taken again after the server's and the edit path's memory work of later
// rounds (best of 2, --in-place on the lead's copy indexed just before,
// 56,231 files, 10.45M nodes, 14.09M edges, a 6.3 GB document, load 1-3):
// index 338 s at 3.37 GB, read all 8,730, diagrams 5,412 (0.62x) at 2.02 GB,
// export 11,910 (1.36x) at 2.02 GB.
// Taken again, --in-place --as-indexed on a store of the server's own
// index (56,273 files, 11.6M nodes, 15.3M edges, a 6.95 GB document; one
// run, load 16-20): read all 19,347, diagrams 13,204 (0.68x) at 2.20 GB,
// export 28,042 (1.45x) at 2.20 GB. `cvn export` and `cvn diagrams
// --no-upload` alone on it (/usr/bin/time -v, load 13-18), main / this
// round's build: export 42.3 / 26.7 s, diagrams 13.0 / 13.0 s, each at
// 2.26 GB (2.10 GiB); the export's first run read a colder store.
// Taken again, --in-place --as-indexed on the lead's store of the
// server's own index (56,468 files, 11.67M nodes, 15.58M edges, a 7.03 GB
// document; main at 3d0926bf; two runs of one, a machine shared with
// other builds, load 36->31 and 16->18): read all 28,796 / 13,115,
// diagrams 13,795 (0.48x) / 9,098 (0.69x), export 20,100 (0.70x) / 16,230
// (1.24x), peaks 1.88-1.89 GB. `cvn export` and `cvn diagrams --no-upload`
// alone (/usr/bin/time -v, load 24-22): 14.1 s at 1.94 GB (1.85 GiB) and
// 5.9 s at 1.94 GB. The first read all met a store colder than the steps
// after it.
// Taken again, --in-place --as-indexed, one run, on the same store
// (11.67M nodes, 15.58M edges, a 7.03 GB document; main at 255f206e, load
// 33->25, the store just evicted from the page cache by restart benches):
// read all 35,117, diagrams 8,453 (0.24x), export 15,776 (0.45x), peaks
// 1.88 GB. `cvn export` and `cvn diagrams --no-upload` alone (/usr/bin/time
// -v, load 64-67): 31.4 s at 1.93 GB and 19.7 s at 1.94 GB.
// With the deadcode view drawn from code_dead's own analysis (it reads
// the files' texts): `cvn diagrams --no-upload` on Linux fs/ alone (1,897
// files, 784k nodes, 982k edges), main's build and this one taking turns,
// three pairs at load 36 (a full test run beside them): main 1.22-1.36 s
// at 143-146 MB, this 1.47-2.02 s at 171-177 MB; the view's count 9,257 ->
// 1,463, code_dead's. Not yet taken on the whole tree, where the analysis
// may add seconds to tens of seconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backend/backend.h"
#include "base/output.h"
#include "index/auto_index.h"
#include "reports/diagrams/diagram_run.h"
#include "reports/export/graph_export.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct StepFigures {
  double best_ms = 1e300;
  double peak_mb = 0;
};

// Runs `body` RUNS times, each in a forked child (the parent holds no open
// store meanwhile), and keeps the best wall time and the largest peak
// resident size; a child that fails or dies is reported and not counted.
template <typename Body>
StepFigures measure(int runs, std::string_view label, Body body) {
  StepFigures figures;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) std::_Exit(body() ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      base::eprint("{}: the run failed (status {})\n", label, status);
      continue;
    }
    figures.best_ms = std::min(figures.best_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    figures.peak_mb = std::max(figures.peak_mb, static_cast<double>(usage.ru_maxrss) / 1024.0);
  }
  return figures;
}

int run(const fs::path& source, int runs, bool in_place, bool as_indexed) {
  const fs::path temp = fs::temp_directory_path() / fmt::format("cvn-reportsbench-{}", getpid());
  fs::path root = temp / "project";
  fs::create_directories(temp / "cache");
  if (in_place) {
    root = fs::absolute(source);
    if (std::getenv("CVN_CACHE_ROOT") == nullptr) return base::eprint("--in-place needs CVN_CACHE_ROOT\n"), 2;
  } else {
    fs::copy(source, root, fs::copy_options::recursive | fs::copy_options::skip_symlinks);
    setenv("CVN_CACHE_ROOT", (temp / "cache").c_str(), 1);
  }
  setenv("QUIET_INDEX", "1", 1);
  unsetenv("CV_AI_DIAGRAMS");

  const backend::WatchConfig config{.root = root};
  // The index runs in a child too: a child forked from a parent that held
  // the graph would start with the parent's pages counted as its own.
  const StepFigures indexed = measure(as_indexed ? 0 : 1, "index", [&] {
    auto opened = backend::Backend::connect("datalog", root, config);
    if (!opened) return base::eprint("opening the store: {}\n", opened.error().one_line()), false;
    auto written = backend::auto_index(*opened, config);
    if (!written) return base::eprint("indexing: {}\n", written.error().one_line()), false;
    auto counts = opened->counts();
    base::print("indexed {} files: {} nodes, {} edges\n", *written, counts ? counts->nodes : 0,
                counts ? counts->edges : 0);
    std::fflush(stdout);
    return true;
  });
  if (!as_indexed) base::print("index run: {:.0f} ms, peak {:.0f} MB\n", indexed.best_ms, indexed.peak_mb);
  std::error_code ignored;
  if (runs == 0) {  // indexing only, for a tree measured by hand afterwards
    if (in_place) fs::remove_all(temp, ignored);  // the store stays under CVN_CACHE_ROOT
    return 0;
  }
  // Reading every node and edge as the store hands them out (its scans:
  // the dumps into row records would hold many GB on a large tree).
  const StepFigures read = measure(runs, "read all", [&] {
    auto graph = backend::Backend::open("datalog", root, config);
    std::size_t rows = 0;
    return graph && graph->scan_all_nodes([&](const backend::NodeView&) { ++rows; }) &&
           graph->scan_all_edges([&](const backend::EdgeView&) { ++rows; });
  });
  const StepFigures drawn = measure(runs, "diagrams", [&] {
    auto done = diagrams::generate_diagrams(root, {.no_upload = true, .quiet = true});
    if (!done) base::eprint("diagrams: {}\n", done.error().one_line());
    return static_cast<bool>(done);
  });
  const StepFigures exported = measure(runs, "export", [&] {
    auto done = graph_export::export_graph(root, temp / "export.json");
    if (!done) base::eprint("export: {}\n", done.error().one_line());
    return static_cast<bool>(done);
  });
  base::print("export file: {:.0f} MB\n", static_cast<double>(fs::file_size(temp / "export.json", ignored)) / 1e6);
  base::print("read all nodes and edges: {:.0f} ms, peak {:.0f} MB\n", read.best_ms, read.peak_mb);
  base::print("cvn diagrams --no-upload: {:.0f} ms ({:.2f}x), peak {:.0f} MB\n", drawn.best_ms,
              drawn.best_ms / read.best_ms, drawn.peak_mb);
  base::print("cvn export:               {:.0f} ms ({:.2f}x), peak {:.0f} MB\n", exported.best_ms,
              exported.best_ms / read.best_ms, exported.peak_mb);
  fs::remove_all(temp, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const bool in_place = std::erase(arguments, "--in-place") > 0;
  const bool as_indexed = in_place && std::erase(arguments, "--as-indexed") > 0;
  if (arguments.empty()) {
    base::eprint("usage: reports_bench [--in-place [--as-indexed]] FOLDER [RUNS]\n");
    return 2;
  }
  return run(arguments[0], arguments.size() > 1 ? std::max(0, std::atoi(arguments[1].c_str())) : 3, in_place,
             as_indexed);
}
