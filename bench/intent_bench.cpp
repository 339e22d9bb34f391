// `cvn intent` as the prompt hook runs it on every prompt the user submits,
// from exec to exit, on an indexed project of 61 files: the directive mode
// must stay under 50 ms, and the exec mode with a pre-run under 500 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "backend/backend.h"
#include "base/atomic_file.h"
#include "base/process.h"
#include "index/auto_index.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct IndexedProject {
  testing_support::TempDir dir;
  fs::path root;
  std::map<std::string, std::string> env;

  IndexedProject() {
    root = dir.path() / "shop";
    for (int i = 0; i < 60; ++i)
      (void)base::write_file_atomically(
          root / "pkg" / ("mod" + std::to_string(i) + ".py"),
          "from pkg.core import process_payment\n\n\ndef handler_" + std::to_string(i) +
              "(order):\n    return process_payment(order)\n\n\ndef helper_" + std::to_string(i) +
              "(x):\n    return handler_" + std::to_string(i) + "(x)\n");
    (void)base::write_file_atomically(root / "pkg" / "core.py", "def process_payment(order):\n    return order\n");
    fs::create_directories(root / ".git");
    env = {{"HOME", (dir.path() / "home").string()}, {"CVN_CACHE_ROOT", (dir.path() / "cache").string()}};
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    auto graph = backend::Backend::connect("datalog", root, backend::WatchConfig{.root = root});
    if (graph) (void)backend::auto_index(*graph, backend::WatchConfig{.root = root});
  }
};

IndexedProject& project() {
  static IndexedProject shared;
  return shared;
}

void run_intent(benchmark::State& state, const char* flag, const char* expected_start) {
  IndexedProject& shop = project();
  base::ProcessRequest request;
  request.argv = {testing_support::cvn_binary(), "intent", "-", flag};
  request.cwd = shop.root;
  request.set_env = shop.env;
  request.stdin_data = "who calls process_payment";
  for (auto _ : state) {
    auto output = base::run_process(request);
    if (!output || !output->stdout_text.starts_with(expected_start)) state.SkipWithError("unexpected intent output");
  }
}

void BM_IntentEnforce(benchmark::State& state) { run_intent(state, "--enforce", "<cvn-directive>"); }
void BM_IntentExec(benchmark::State& state) { run_intent(state, "--exec", "<cvn-result tool=\"code_callers\">"); }

}  // namespace

// Wall time per run is the figure: the child's CPU does not show in the loop's.
BENCHMARK(BM_IntentEnforce)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();
BENCHMARK(BM_IntentExec)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
