// The diagram run and the graph export against reading the whole graph
// they start from, on a large project: each should stay within twice the
// time of opening the store and listing all nodes and edges.
//
// Usage: reports_bench FOLDER [RUNS]
// The folder is copied into a temp folder (the commands write under the
// project root), indexed into a temp CVN_CACHE_ROOT, and measured there;
// nothing outside the temp folder is written. Prints the best of RUNS
// (default 3) for each and the two ratios.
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
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <unistd.h>

#include "backend/backend.h"
#include "base/output.h"
#include "index/auto_index.h"
#include "reports/diagrams/diagram_run.h"
#include "reports/export/graph_export.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

template <typename Body>
double best_ms(int runs, Body body) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    body();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

int run(const fs::path& source, int runs) {
  const fs::path temp = fs::temp_directory_path() / fmt::format("cvn-reportsbench-{}", getpid());
  const fs::path root = temp / "project";
  fs::create_directories(temp / "cache");
  fs::copy(source, root, fs::copy_options::recursive | fs::copy_options::skip_symlinks);
  setenv("CVN_CACHE_ROOT", (temp / "cache").c_str(), 1);
  setenv("QUIET_INDEX", "1", 1);
  unsetenv("CV_AI_DIAGRAMS");

  const backend::WatchConfig config{.root = root};
  {
    auto opened = backend::Backend::connect("datalog", root, config);
    if (!opened) return base::eprint("opening the store: {}\n", opened.error().one_line()), 1;
    auto indexed = backend::auto_index(*opened, config);
    if (!indexed) return base::eprint("indexing: {}\n", indexed.error().one_line()), 1;
    auto counts = opened->counts();
    base::print("indexed {} files: {} nodes, {} edges\n", *indexed, counts ? counts->nodes : 0,
                counts ? counts->edges : 0);
  }
  const double read_ms = best_ms(runs, [&] {
    auto graph = backend::Backend::open("datalog", root, config);
    if (graph) {
      (void)graph->all_nodes();
      (void)graph->all_edges();
    }
  });
  const double diagrams_ms = best_ms(runs, [&] {
    if (auto done = diagrams::generate_diagrams(root, {.no_upload = true, .quiet = true}); !done)
      base::eprint("diagrams: {}\n", done.error().one_line());
  });
  const double export_ms = best_ms(runs, [&] {
    if (auto done = graph_export::export_graph(root, temp / "export.json"); !done)
      base::eprint("export: {}\n", done.error().one_line());
  });
  base::print("read all nodes and edges: {:.0f} ms\n", read_ms);
  base::print("cvn diagrams --no-upload: {:.0f} ms ({:.2f}x)\n", diagrams_ms, diagrams_ms / read_ms);
  base::print("cvn export:               {:.0f} ms ({:.2f}x)\n", export_ms, export_ms / read_ms);
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    base::eprint("usage: reports_bench FOLDER [RUNS]\n");
    return 2;
  }
  return run(argv[1], argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
}
