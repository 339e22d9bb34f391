// Speed targets of the refactoring tools, each against the work it wraps:
//   - a verified batch of 100 edits over 20 files against parsing those
//     20 files (target: within 2x);
//   - code_propagate and a rename dry run against the rg runs they make
//     (propagate: the version probe, the call and the indirect search;
//     rename: the word search) on the same tree (target: within 1.5x).
//
// Usage: refactor_bench [FOLDER [SYMBOL]]
// FOLDER (a large tree such as the Linux sources) is searched in place and
// never written; without it a generated tree of 2000 files is used. The
// batch always runs on generated files in a temp folder. Prints p50 in ms
// over a few runs and the ratios.
//
// Figures on the generated tree (p50 ms against the work wrapped, ratio),
// on a shared 15-core machine with other builds running (load 14-16), so
// fsync and rg times vary; before and after were run side by side:
//                    before                          after
//   batch            272-351 vs 23-31 (11.1-15.0x)   38-45 vs 23-25 (1.69-1.95x)
//   code_propagate   244-264 vs 54-71 (3.5-4.9x)     37-45 vs 29-34 (1.27-1.40x)
//   rename dry run    80-146 vs 24-47 (3.1-3.7x)     29-30 vs 19-20 (1.44-1.55x)
// Where the time went: each hit's confinement resolved the root three times
// and every component with readlink (now one resolved root per call, one
// lstat per new folder and per file, or a single openat2 held beneath the
// root when reading); each hit file was split into a string per line
// (now kept whole with line offsets); the hit files were read one after
// another and the searches ran one after another (now a few threads read
// them while the indirect search runs, and the rg probe runs beside the
// call search); a batch flushed its folder once per file (now once per
// folder, each file still flushed before its rename). What is left is the
// kernel's cost of opening each hit file once, and the batch's flushes:
// each fsync takes 1-4 ms here, so the batch figure moves with the disk.
//
// The rename now parses every file holding the word, to edit only the
// symbol's own tokens (never a comment, a string, a local or another
// symbol of the name): 200 ms vs rg's 32 ms (6.3x) on the generated tree,
// 297 vs 19 ms for "get" over Debian's Python standard library (257 hit
// files), parsing on half the cores; the 1.5x target no longer holds for
// the rename, whose cost is now the parse.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "backend/embedded_graph_store.h"
#include "base/process.h"
#include "mcp/server_state.h"
#include "store/datalog_store.h"
#include "tools/refactor/apply_batch.h"
#include "tools/refactor/parse_errors.h"
#include "tools/refactor/propagate.h"
#include "tools/refactor/rename_symbol.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double p50(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string module_text(int file) {
  std::string text;
  for (int f = 0; f < 40; ++f)
    text += fmt::format("def helper_{}_{}(value):\n    total = value + {}\n    return total * 2\n\n\n", file, f, f);
  return text;
}

std::shared_ptr<mcp::McpServerState> state_for(const fs::path& root) {
  auto state = std::make_shared<mcp::McpServerState>();
  state->root = root;
  auto store = datalog_store::DatalogStore::open_in_memory();
  state->backend = std::make_shared<backend::Backend>(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
  return state;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path temp = fs::temp_directory_path() / fmt::format("cvn-refactor-bench-{}", ::getpid());
  fs::create_directories(temp / "batch");
  ::setenv("CVN_HISTORY_MAX_OPS", "5", 1);

  // Batch: 20 files, 5 edits each, verified, against parsing the 20 files
  // before and after (what the re-parse check itself costs at least).
  std::vector<std::string> texts;
  for (int i = 0; i < 20; ++i) texts.push_back(module_text(i));
  auto reset = [&] {
    for (int i = 0; i < 20; ++i) std::ofstream(temp / "batch" / fmt::format("m{}.py", i)) << texts[i];
  };
  auto batch_state = state_for(temp / "batch");
  nlohmann::json edits = nlohmann::json::array();
  for (int i = 0; i < 20; ++i)
    for (int e = 0; e < 5; ++e)
      edits.push_back({{"file", fmt::format("m{}.py", i)}, {"line", e * 5 + 2}, {"old", "total = value"},
                       {"new", "total = value - 1 + 1"}});
  const double batch_ms = p50(7, [&] {
    reset();
    (void)handlers_refactor::handle_code_apply_batch(*batch_state, {{"edits", edits}});
  });
  const double parse_ms = p50(7, [&] {
    for (int i = 0; i < 20; ++i) {
      (void)handlers_refactor::count_parse_errors_in("m.py", texts[i]);
      (void)handlers_refactor::count_parse_errors_in("m.py", texts[i]);
    }
  });
  fmt::print("batch of 100 edits / 20 files: {:.1f} ms, parsing them twice: {:.1f} ms, ratio {:.2f}\n", batch_ms,
             parse_ms, batch_ms / parse_ms);

  fs::path tree = argc > 1 ? fs::path(argv[1]) : temp / "tree";
  std::string symbol = argc > 2 ? argv[2] : "helper_7_3";
  if (argc <= 1)
    for (int i = 0; i < 2000; ++i) {
      fs::create_directories(tree / fmt::format("d{}", i / 100));
      std::ofstream(tree / fmt::format("d{}/f{}.py", i / 100, i)) << module_text(i % 20) << "helper_7_3(1)\n";
    }
  auto search_state = state_for(tree);
  auto rg = [&](std::vector<std::string> args) {
    base::ProcessRequest request;
    request.argv = {"rg"};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.cwd = tree;
    (void)base::run_process(request);
  };
  const double propagate_ms = p50(5, [&] {
    (void)handlers_refactor::handle_code_propagate(*search_state, {{"symbol", symbol}, {"compact", true}});
  });
  const double rg_call_ms = p50(5, [&] {
    rg({"--version"});
    rg({"--vimgrep", "--no-heading", "-e", "\\b" + symbol + "\\s*\\("});
    rg({"--vimgrep", "--no-heading", "-e", "\\b" + symbol + "\\.(?:call|apply|bind)\\s*\\("});
  });
  fmt::print("code_propagate (compact): {:.1f} ms, rg: {:.1f} ms, ratio {:.2f}\n", propagate_ms, rg_call_ms,
             propagate_ms / rg_call_ms);
  const double rename_ms = p50(5, [&] {
    (void)handlers_refactor::handle_code_rename_symbol(*search_state, {{"old_name", symbol}, {"new_name", "x"}});
  });
  const double rg_word_ms = p50(5, [&] {
    rg({"-n", "--word-regexp", "--glob", "*.ts", "--glob", "*.tsx", "--glob", "*.js", "--glob", "*.jsx", "--glob",
        "*.rs", "--glob", "*.go", "--glob", "*.py", "--", symbol});
  });
  fmt::print("rename dry run: {:.1f} ms, rg: {:.1f} ms, ratio {:.2f}\n", rename_ms, rg_word_ms, rename_ms / rg_word_ms);
  std::error_code ec;
  fs::remove_all(temp, ec);
  return 0;
}
