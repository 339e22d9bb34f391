// The pull-request impact report against the graph queries it cannot do
// without: on an indexed project with a 50-file change, `cvn analyze --pr`
// (auto-index excluded) should stay within twice the time of one
// `all_nodes` plus each touched symbol's `callers_with_sites` and `impact`.
//
// Usage: analyze_bench REPOSITORY [RUNS]
// REPOSITORY is a git repository whose tracked files are unchanged (it is
// refused otherwise: it is reset at the end). The project is indexed into a
// temp CVN_CACHE_ROOT; 50 files spread over the project get a comment line
// inserted at the end of their first function's body (the last line of
// its span), committed; the index is brought up to date (untimed); then
// the report against the start commit is timed (the two diff readers, the
// path map and `analyze::run_analyze`) against the reference queries. Best
// of RUNS (default 3). Afterwards the repository is reset to its start
// commit and the temp cache removed.
//
// Figures (a shared, loaded machine; 50 files changed, 50 symbols touched):
//                                   reference    analyze --pr      diffs
//   /usr/lib/python3.11, best of 3  597 ms       488 ms (0.82x)    57 ms
//     (665 files; a second run)     370 ms       470 ms (1.27x)    61 ms
//   Linux 6.1 sources, best of 2    18,149 ms    31,052 ms (1.71x) 667 ms
//     (56,123 files, 10.3M nodes)
// The changed-line maps are indexed by path, so the node walk does one map
// lookup per tracked node; the rest over the reference is the walk itself
// and the project-wide facts over the node list. On the Linux tree the
// index takes ~6 minutes, ~10 GB of memory and ~11 GB of disk under the
// cache root (graph and write-ahead log); Debian's linux-source tarball
// carries a top-level .gitignore that ignores every top-level entry, so it
// must be removed before the tree is committed and indexed.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "analysis/diff/changed_lines.h"
#include "analysis/diff/git_path_map.h"
#include "backend/backend.h"
#include "base/output.h"
#include "base/process.h"
#include "bench_timing.h"
#include "index/auto_index.h"
#include "index/stored_path.h"
#include "parse/line_base.h"
#include "reports/impact/impact_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kChangedFiles = 50;

base::Result<std::string> git(const fs::path& repo, std::vector<std::string> args) {
  std::vector<std::string> argv{"git", "-c", "user.name=cvn bench", "-c", "user.email=bench@cvn.invalid"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto ran = base::run_process({.argv = argv,
                                .cwd = repo,
                                .set_env = {{"GIT_TERMINAL_PROMPT", "0"}},
                                .timeout = std::chrono::minutes(30)});
  if (!ran) return std::unexpected(ran.error());
  if (!ran->success()) return base::fail("git {} failed: {}", args.front(), ran->stderr_text);
  return ran->stdout_text;
}

// The comment that fits the file's language, or none for a language left out.
std::optional<std::string> comment_for(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".py" || ext == ".rb" || ext == ".sh") return "# cvn analyze bench";
  for (const char* c_like : {".c", ".h", ".cc", ".cpp", ".hpp", ".go", ".rs", ".js", ".ts", ".java"})
    if (ext == c_like) return "/* cvn analyze bench */";
  return std::nullopt;
}

struct Edit {
  fs::path file;
  std::int64_t line;  // one-based: the new line goes before it
  std::string comment;
};

// The first function of each file with a body of at least three lines, one
// file in every (eligible / 50) so the change spreads over the project.
std::vector<Edit> plan_edits(const std::vector<backend::NodeRow>& nodes, const fs::path& root) {
  std::map<std::string, const backend::NodeRow*> first;
  for (const auto& node : nodes) {
    if (node.node_type != "FUNCTION" || node.end_line - node.start_line < 2) continue;
    auto& kept = first[node.file_path];
    if (kept == nullptr || node.start_line < kept->start_line) kept = &node;
  }
  std::vector<Edit> eligible;
  for (const auto& [stored, node] : first) {
    const std::string form = indexing::stored_path_form(stored, root);
    if (!form.starts_with("./")) continue;
    const fs::path file = root / form.substr(2);
    if (auto comment = comment_for(file)) eligible.push_back({file, graph::display_line(node->end_line), *comment});
  }
  std::vector<Edit> chosen;
  for (size_t i = 0; i < kChangedFiles && i < eligible.size(); ++i)
    chosen.push_back(eligible[i * eligible.size() / std::min(kChangedFiles, eligible.size())]);
  return chosen;
}

bool apply_edit(const Edit& edit) {
  std::ifstream in(edit.file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(text, line)) lines.push_back(line + "\n");
  if (edit.line < 1 || edit.line > static_cast<std::int64_t>(lines.size())) return false;
  lines.insert(lines.begin() + (edit.line - 1), edit.comment + "\n");
  std::ofstream out(edit.file, std::ios::binary | std::ios::trunc);
  for (const auto& l : lines) out << l;
  return static_cast<bool>(out);
}

template <typename Body>
double best_ms(int runs, Body body) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = bench_timing::Clock::now();
    body();
    best = std::min(best, bench_timing::milliseconds_since(start));
  }
  return best;
}

int measure(const fs::path& root, const std::string& start_commit, int runs) {
  const backend::WatchConfig config{.root = root};
  auto graph = backend::Backend::connect("datalog", root, config);
  if (!graph) return base::eprint("opening the store: {}\n", graph.error().one_line()), 1;
  auto indexed = backend::auto_index(*graph, config);
  if (!indexed) return base::eprint("indexing: {}\n", indexed.error().one_line()), 1;
  std::vector<Edit> edits;
  {
    auto nodes = graph->all_nodes();
    if (!nodes) return base::eprint("listing nodes: {}\n", nodes.error().one_line()), 1;
    base::print("indexed {} files, {} nodes\n", *indexed, nodes->size());
    edits = plan_edits(*nodes, root);
  }
  std::vector<std::string> add{"add", "--"};
  for (const auto& edit : edits) {
    if (!apply_edit(edit)) return base::eprint("cannot edit {}\n", edit.file.string()), 1;
    add.push_back(edit.file.string());
  }
  if (auto added = git(root, add); !added) return base::eprint("{}\n", added.error().one_line()), 1;
  if (auto made = git(root, {"commit", "-q", "--no-verify", "-m", "cvn analyze bench"}); !made)
    return base::eprint("{}\n", made.error().one_line()), 1;
  if (auto again = backend::auto_index(*graph, config); !again)
    return base::eprint("indexing the change: {}\n", again.error().one_line()), 1;

  analyze::ImpactReport report;
  double diffs_ms = 1e300;
  const double analyze_ms = best_ms(runs, [&] {
    const auto start = bench_timing::Clock::now();
    auto changed = analyze::diff_changed_lines(root, start_commit, "HEAD");
    auto added = analyze::diff_changed_lines_filtered(root, start_commit, "HEAD");
    auto paths = analyze::git_path_map(root);
    diffs_ms = std::min(diffs_ms, bench_timing::milliseconds_since(start));
    if (!changed || !added || !paths) return void(base::eprint("reading the diff failed\n"));
    analyze::ImpactOptions options{.project = root, .base = start_commit, .head = "HEAD", .path_map = *paths};
    auto built = analyze::run_analyze(options, *graph, *changed, *added);
    if (!built) return void(base::eprint("analyze: {}\n", built.error().one_line()));
    report = std::move(*built);
  });
  const double reference_ms = best_ms(runs, [&] {
    (void)graph->all_nodes();
    for (const auto& symbol : report.touched_symbols) {
      (void)graph->callers_with_sites(symbol.name);
      (void)graph->impact(symbol.name, 2);
    }
  });
  base::print("{} files changed, {} symbols touched\n", report.stats.files_changed, report.touched_symbols.size());
  base::print("reference (all_nodes + callers + impact): {:.0f} ms\n", reference_ms);
  base::print("analyze --pr without auto-index: {:.0f} ms ({:.2f}x; diffs and path map {:.0f} ms)\n", analyze_ms,
              analyze_ms / reference_ms, diffs_ms);
  return 0;
}

int run(const fs::path& repo, int runs) {
  std::error_code error;
  const fs::path root = fs::canonical(repo, error);
  if (error) return base::eprint("{}: {}\n", repo.string(), error.message()), 2;
  auto start = git(root, {"rev-parse", "HEAD"});
  if (!start) return base::eprint("not a git repository with a commit: {}\n", start.error().one_line()), 2;
  const std::string start_commit = start->substr(0, start->find('\n'));
  auto status = git(root, {"status", "--porcelain", "--untracked-files=no"});
  if (!status || !status->empty())
    return base::eprint("{} has uncommitted changes to tracked files; refusing to reset it\n", root.string()), 2;

  const fs::path cache = fs::temp_directory_path() / fmt::format("cvn-analyzebench-{}", getpid());
  fs::create_directories(cache);
  setenv("CVN_CACHE_ROOT", cache.c_str(), 1);
  setenv("QUIET_INDEX", "1", 1);
  const int result = measure(root, start_commit, runs);
  if (auto reset = git(root, {"reset", "-q", "--hard", start_commit}); !reset)
    base::eprint("resetting {}: {}\n", root.string(), reset.error().one_line());
  fs::remove_all(cache, error);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    base::eprint("usage: analyze_bench REPOSITORY [RUNS]\n");
    return 2;
  }
  return run(argv[1], argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
}
