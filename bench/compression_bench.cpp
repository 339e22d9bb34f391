// The cost of output compression on real answers: the navigation tools'
// texts over a real tree (code_get, code_callers, code_callees,
// code_search, code_files), each compressed by every mode, timed per call.
// Smart mode is the default and runs on every answer, so its added time
// for answers under 10 kB is held to a target: p50 under 1 ms.
//
// Usage: compression_bench FOLDER [SAMPLES]
// The folder is copied into a temp folder, indexed into a temp
// CVN_CACHE_ROOT and served from there; nothing outside it is written.
// No summariser programs run: summarize mode is left out (it waits for an
// outside model), and smart mode's local summary needs `ollama`, which the
// bench's PATH does not hold.
//
// Figures (ms per call, including the entry token count; /usr/lib/python3.11,
// 665 files, 40 sampled names, 162 answers of which 158 under 10 kB, 77 of
// them under the 50-token floor; a loaded shared machine):
//   mode     all p50  all p90   <10 kB p50  <10 kB p90  tokens
//   none     0.020    0.184     0.020       0.159       127,637 -> 127,637
//   toon     0.021    0.182     0.020       0.151       (prose: not JSON)
//   minify   0.033    0.347     0.028       0.287       127,637 -> 125,991
//   smart    0.037    0.361     0.034       0.308       127,637 -> 125,991
// Smart mode under 10 kB: p50 0.034 ms against the 1 ms target. The worst
// single call (about 20 ms) is the first, which builds the shared encoder.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "backend/backend.h"
#include "backend/watch_config.h"
#include "base/output.h"
#include "index/auto_index.h"
#include "index/structure_cache.h"
#include "mcp/output_compression.h"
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

// The answers the navigation tools give on a sample of the indexed names.
std::vector<std::string> collect_answers(const mcp::ToolTable& table, mcp::McpServerState& state, std::size_t samples) {
  std::vector<std::string> answers;
  auto functions = state.backend->list_functions();
  if (!functions || functions->empty()) return answers;
  const std::size_t step = std::max<std::size_t>(1, functions->size() / samples);
  auto ask = [&](std::string_view tool, const nlohmann::json& arguments) {
    auto context = mcp::RequestContext::unlimited();
    if (auto text = mcp::dispatch_tool(table, state, tool, arguments, context)) answers.push_back(std::move(*text));
  };
  for (std::size_t i = 0, taken = 0; i < functions->size() && taken < samples; i += step, ++taken) {
    const std::string& name = (*functions)[i].name;
    for (const char* tool : {"code_get", "code_callers", "code_callees"}) ask(tool, {{"name", name}});
    ask("code_search", {{"query", name}});
  }
  ask("code_files", nlohmann::json::object());
  ask("code_files", {{"fast", true}});
  return answers;
}

int run(const std::filesystem::path& source, std::size_t samples) {
  const std::filesystem::path temp = std::filesystem::temp_directory_path() / fmt::format("cvn-compressbench-{}", getpid());
  const std::filesystem::path root = temp / "project";
  std::filesystem::create_directories(temp / "cache");
  std::filesystem::copy(source, root,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_symlinks);
  setenv("CVN_CACHE_ROOT", (temp / "cache").c_str(), 1);
  setenv("QUIET_INDEX", "1", 1);
  // No outside summariser may answer (or be waited for) during the bench.
  setenv("PATH", "/nonexistent", 1);

  const backend::WatchConfig config{.root = root};
  auto opened = backend::Backend::connect("datalog", root, config);
  if (!opened) {
    base::eprint("opening the store: {}\n", opened.error().one_line());
    return 1;
  }
  if (auto indexed = backend::auto_index(*opened, config); !indexed) {
    base::eprint("indexing: {}\n", indexed.error().one_line());
    return 1;
  }
  auto state = std::make_shared<mcp::McpServerState>();
  state->root = root;
  state->backend = std::make_shared<backend::Backend>(std::move(*opened));
  state->structure_cache = std::make_shared<indexing::StructureCache>(root, indexing::IgnorePatterns{});
  (void)state->structure_cache->load_or_scan_structure();
  mcp::ToolTable table;
  handlers_core::register_navigation_tools(table);

  const std::vector<std::string> answers = collect_answers(table, *state, samples);
  std::size_t small = 0;
  for (const auto& answer : answers) small += answer.size() < 10 * 1024;
  base::print("{} answers ({} under 10 kB)\n", answers.size(), small);

  using compress::CompressionMode;
  const std::pair<const char*, CompressionMode> modes[] = {{"none", CompressionMode::None},
                                                           {"toon", CompressionMode::Toon},
                                                           {"minify", CompressionMode::Minify},
                                                           {"smart", CompressionMode::Smart}};
  for (const auto& [name, mode] : modes) {
    compress::CompressionSettings settings;
    settings.mode = mode;
    std::vector<double> all, under_10k;
    std::map<std::string, std::size_t> labels;
    std::uint64_t before = 0, after = 0;
    for (const auto& answer : answers) {
      const auto start = Clock::now();
      auto result = compress::compress_output(settings, answer);
      const double ms = milliseconds_since(start);
      all.push_back(ms);
      if (answer.size() < 10 * 1024) under_10k.push_back(ms);
      ++labels[result.label];
      before += result.tokens_before;
      after += result.tokens_after;
    }
    const Figures every = percentiles(all);
    const Figures small_figures = percentiles(under_10k);
    std::string label_list;
    for (const auto& [label, count] : labels) label_list += fmt::format(" {}={}", label, count);
    base::print("{:<7} all p50 {:>7.3f} p90 {:>7.3f} max {:>8.3f} ms | <10kB p50 {:>7.3f} p90 {:>7.3f} ms | "
                "tokens {} -> {} |{}\n",
                name, every.p50, every.p90, every.max, small_figures.p50, small_figures.p90, before, after,
                label_list);
    if (mode == CompressionMode::Smart)
      base::print("smart mode, answers under 10 kB: p50 {:.3f} ms (target < 1 ms) {}\n", small_figures.p50,
                  small_figures.p50 < 1.0 ? "ok" : "MISSED");
  }
  std::error_code ignored;
  std::filesystem::remove_all(temp, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    base::eprint("usage: compression_bench FOLDER [SAMPLES]\n");
    return 2;
  }
  const std::size_t samples = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 40;
  return run(argv[1], samples == 0 ? 40 : samples);
}
