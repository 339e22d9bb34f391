// Speed targets of the workflow tools on a large graph: 25 enclosing-symbol
// lookups of the build diagnostics under 1 s in all (each formerly scanned
// every node of the graph), and `code_closure` at depth 4 with the default
// cap of 200 under 1 s per root.
//
// Usage: workflow_bench [FOLDER]   (default /usr/lib/python3.11)
// The folder is copied into a temp folder and indexed into a temp
// CVN_CACHE_ROOT (not timed); every lookup is checked against a scan of
// the whole node list. Nothing outside the temp folder is written.
//
// Figures (ms, shared machine) on /usr/lib/python3.11 (665 files, 175,871
// nodes): 25 lookups 339 with the node list read in the call, 9 on the
// kept list, against 92 for 25 full scans, all equal; closures over 25
// roots p50 2.4, p90 131, max 139, the largest hitting the cap of 200.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include <fmt/format.h>

#include "backend/backend.h"
#include "base/output.h"
#include "bench_timing.h"
#include "index/auto_index.h"
#include "mcp/server_state.h"
#include "tools/navigation/symbol_nodes.h"
#include "tools/workflow/build_diagnostics.h"
#include "tools/workflow/dependency_closure.h"

namespace {

namespace fs = std::filesystem;
using bench_timing::Clock;
using bench_timing::milliseconds_since;

int run(const fs::path& source) {
  const fs::path temp = fs::temp_directory_path() / fmt::format("cvn-workflowbench-{}", getpid());
  const fs::path root = temp / "project";
  fs::create_directories(temp / "cache");
  std::error_code copy_error;
  fs::copy(source, root, fs::copy_options::recursive | fs::copy_options::skip_symlinks, copy_error);
  setenv("CVN_CACHE_ROOT", (temp / "cache").c_str(), 1);
  setenv("QUIET_INDEX", "1", 1);

  const backend::WatchConfig config{.root = root};
  auto opened = backend::Backend::connect("datalog", root, config);
  if (!opened) return base::eprint("opening the store: {}\n", opened.error().one_line()), 1;
  auto start = Clock::now();
  auto indexed = backend::auto_index(*opened, config);
  if (!indexed) return base::eprint("indexing: {}\n", indexed.error().one_line()), 1;
  base::print("indexed {} files in {:.0f} ms\n", *indexed, milliseconds_since(start));

  mcp::McpServerState state;
  state.root = root;
  state.backend = std::make_shared<backend::Backend>(std::move(*opened));

  // 25 compiler locations: one line inside functions spread over the list.
  auto nodes = handlers_core::symbol_nodes(state);
  if (!nodes) return base::eprint("node list: {}\n", nodes.error()), 1;
  std::shared_ptr<const mcp::SnapshotNodes> list = nodes->shared();
  std::vector<std::pair<std::string, std::int64_t>> locations;
  std::vector<std::string> roots;
  std::vector<std::size_t> functions;
  for (std::size_t i = 0; i < list->size(); ++i)
    if (list->node(i).node_type == "FUNCTION" || list->node(i).node_type == "METHOD") functions.push_back(i);
  const std::size_t step = std::max<std::size_t>(1, functions.size() / 25);
  for (std::size_t i = 0; i < functions.size() && locations.size() < 25; i += step) {
    const mcp::KeptNode node = list->node(functions[i]);
    locations.emplace_back(std::string(node.file_path.substr(2)), node.start_line + 2);
    roots.emplace_back(node.name);
  }
  std::map<std::string, std::size_t> types;
  for (std::size_t i = 0; i < list->size(); ++i) ++types[std::string(list->node(i).node_type)];
  std::string spread;
  for (const auto& [type, count] : types) spread += fmt::format(" {}={}", type, count);
  base::print("graph of {} nodes ({}); {} lookups\n", list->size(), spread, locations.size());

  mcp::McpServerState fresh;
  fresh.root = root;
  fresh.backend = state.backend;
  start = Clock::now();
  handlers_build::LazySymbols lazy(fresh);
  for (const auto& [file, line] : locations) (void)lazy.enclosing(file, line);
  const double first_call_ms = milliseconds_since(start);
  const handlers_build::SymbolLocator locator(list, root);
  start = Clock::now();
  std::vector<std::optional<std::string>> found;
  for (const auto& [file, line] : locations) found.push_back(locator.enclosing(file, line));
  const double kept_ms = milliseconds_since(start);
  start = Clock::now();
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < locations.size(); ++i)
    if (locator.enclosing_by_scan(locations[i].first, locations[i].second) != found[i]) ++mismatches;
  const double scan_ms = milliseconds_since(start);
  base::print("25 enclosing-symbol lookups: {:.1f} ms with the node list read in the call, {:.2f} ms on the kept list "
              "(target < 1000); the full scan took {:.1f} ms; {} mismatches\n",
              first_call_ms, kept_ms, scan_ms, mismatches);

  std::vector<double> times;
  std::size_t largest = 0;
  datalog_store::DatalogStore* store = state.backend->embedded_store();
  for (const std::string& name : roots) {
    start = Clock::now();
    auto closure = closure::dependency_closure(*store, name, 4, 200);
    times.push_back(milliseconds_since(start));
    if (closure) largest = std::max(largest, closure->nodes.size());
  }
  const auto figures = bench_timing::percentiles(times);
  base::print("code_closure depth 4 cap 200 over {} roots: p50 {:.1f} ms, p90 {:.1f} ms, max {:.1f} ms (target < 1000); "
              "largest closure {} nodes\n",
              times.size(), figures.p50, figures.p90, figures.max, largest);
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  return mismatches == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return run(argc >= 2 ? argv[1] : "/usr/lib/python3.11"); }
