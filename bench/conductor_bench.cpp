// Speed target of the pre-merge gate: `cvn conductor --ci` between two
// commits of a fixture of 1,000+ files, as a ratio to one full index of the
// same fixture (target: at most 2.5x: two full indexes plus the set-up;
// at most 0.5x when the scratch graphs start from the repository's graph).
// The report is checked too: the base side's one caller of the head's
// changed f0.
//
// Usage: conductor_bench
// A generated repository of 1,200 Python files in the temporary folder,
// two commits apart; the graphs live under a private CVN_CACHE_ROOT.
// Prints p50 in ms over a few runs and the ratios, with the repository's
// graph (left by the full-index measurement) and without one.
//
// Figures (2026-12-28, shared 15-core machine):
//   checkouts (until this change), at load 6-9: full index 190-320 ms;
//   with the repository's graph 1.4-2.3x (425-475 ms), without one
//   2.1-3.1x (510-700 ms); stages: the two checkouts 140-200 ms, the graph
//   copies 50-65, the indexes from copies 110-130 (fresh 350-750),
//   contracts 30-45, the removals 55-65 (an empty contract list, so no
//   symbol look-ups). Measured again at load 6 just before the change:
//   3.05x and 3.80x.
//   no checkout (each commit's tree listed, only the blobs a graph lacks
//   read through git cat-file --batch and indexed from memory over a copy
//   of the repository's graph; without one, the base indexed once and the
//   head following a copy of it), at load 6-10: full index 170-260 ms;
//   with the repository's graph 0.42-0.63x (82-135 ms; the last three
//   runs at load 8.5: 0.43, 0.44, 0.47), without one 1.1-1.6x (220-350 ms;
//   then 1.16, 1.16, 1.17). The figures move with the load more than the
//   full index does: the gate is many short steps on several threads.
//   Stages with the repository's graph (load 6-10): resolving the commits
//   and the merge base 7-8 ms and the two trees 6-7 beside the two graph
//   copies (SQLite's online backup, not flushed: 20-35 ms side by side,
//   each store then opened once), choosing each side's files and hashing
//   the working tree's 10-20, the plans 2-3, the changed blobs 3-4, the
//   rewrite of the changed file 8-15, the changed names' places, texts
//   and callers 5, closing the two stores and removing their folders
//   15-25 (the disk is mounted with discard). Without a repository graph
//   the 1,200 blobs take 40-50 ms over four cat-file children and the
//   base's full index 120-150.
//   scratch graphs never flushed (synchronous=OFF on every connection of
//   the two stores, which are read once and removed): at load 7-11, with
//   the repository's graph 0.37, 0.42, 0.44x (118-138 ms against a
//   315 ms full index), right before 0.49 and 0.53x at load 5; without one
//   1.15-1.42x.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "backend/backend.h"
#include "backend/graph_location.h"
#include "base/process.h"
#include "conductor/premerge_gate.h"
#include "index/auto_index.h"
#include "index/quiet_index.h"

namespace {

namespace fs = std::filesystem;

double p50_ms(const std::function<void()>& run, const std::function<void()>& before = [] {}) {
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    before();
    auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void git(const fs::path& repo, std::vector<std::string> args) {
  base::ProcessRequest request;
  request.argv = {"git", "-C", repo.string()};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.timeout = std::chrono::minutes(5);
  (void)base::run_process(request);
}

std::string head_commit(const fs::path& repo) {
  base::ProcessRequest request;
  request.argv = {"git", "-C", repo.string(), "rev-parse", "HEAD"};
  auto ran = base::run_process(request);
  if (!ran || !ran->success()) return {};
  std::string id = ran->stdout_text;
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  return id;
}

fs::path generated_repo(const fs::path& top) {
  fs::path repo = top / "repo";
  for (int i = 0; i < 1200; ++i) {
    fs::path file = repo / fmt::format("pkg{}/mod{}.py", i % 30, i);
    fs::create_directories(file.parent_path());
    std::ofstream out(file);
    out << fmt::format("def f{0}(a):\n    return a\n\n\ndef g{0}(b):\n    return f{0}(b) + {1}\n", i, i % 7);
  }
  git(repo, {"init", "-q", "-b", "main"});
  git(repo, {"add", "-A"});
  git(repo, {"-c", "user.name=b", "-c", "user.email=b@b", "commit", "-q", "-m", "one"});
  std::ofstream(repo / "pkg0/mod0.py") << "def f0(a, b):\n    return a\n";
  git(repo, {"-c", "user.name=b", "-c", "user.email=b@b", "commit", "-q", "-am", "two"});
  return repo;
}

}  // namespace

int main() {
  fs::path top = fs::temp_directory_path() / fmt::format("cvn-conductor-bench-{}", ::getpid());
  ::setenv("CVN_CACHE_ROOT", (top / "cache").c_str(), 1);
  indexing::QUIET_INDEX = true;
  fs::path repo = generated_repo(top);

  auto drop_repository_graph = [&] {
    std::error_code ignored;
    fs::remove_all(backend::graph_db_path(repo).parent_path(), ignored);
  };
  const double index_ms = p50_ms([&] {
    drop_repository_graph();
    backend::WatchConfig config;
    config.root = repo;
    auto graph = backend::Backend::connect("datalog", repo, config);
    if (graph) (void)backend::auto_index(*graph, config);
  });
  // The contract listing is the pull-request analysis's cost, not the
  // gate's: a fixed one (the head commit changed `f0`, which the base side
  // calls) measures the graphs, the symbol texts and the caller count.
  const std::string head_id = head_commit(repo);
  conductor::ContractLister none = [head_id](const fs::path&, std::string_view, std::string_view to)
      -> base::Result<std::vector<conductor::ChangedContract>> {
    if (to != head_id) return std::vector<conductor::ChangedContract>{};
    return std::vector<conductor::ChangedContract>{{"f0", "signature_changed"}};
  };
  // The repository keeps the graph of the last full index: both scratch
  // graphs start from it.
  const double gate_ms = p50_ms([&] {
    auto report = conductor::semantic_conflicts(repo, "HEAD~1", "HEAD", none);
    // The base side's g0 calls f0: one caller of the prior form.
    if (!report || report->conflicts.size() != 1) std::fprintf(stderr, "unexpected report\n");
  });
  // A repository never indexed: the base side is indexed in full.
  const double unseeded_ms =
      p50_ms([&] { (void)conductor::semantic_conflicts(repo, "HEAD~1", "HEAD", none); }, drop_repository_graph);

  std::printf(
      "full index: %.1f ms\ngate (--ci), repository graph: %.1f ms\nratio: %.2f (target <= 2.5; seeded <= 0.5)\n"
      "gate (--ci), no repository graph: %.1f ms\nratio: %.2f (target <= 2.5)\n",
      index_ms, gate_ms, gate_ms / index_ms, unseeded_ms, unseeded_ms / index_ms);
  std::error_code ignored;
  fs::remove_all(top, ignored);
  return 0;
}
