// `cvn hook block` on a Read event, from exec to exit: the coding-agent
// client waits for it before every file read, so it must stay well under
// 10 ms at the median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>

#include "base/process.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

static void BM_HookBlockRead(benchmark::State& state) {
  testing_support::TempDir dir;
  std::ofstream(dir.path() / ".cvn.json") << "{}";
  const std::string event = R"({"tool_name":"Read","tool_input":{"file_path":"src/main.rs"},"cwd":")" +
                            dir.path().string() + R"("})";
  base::ProcessRequest request;
  request.argv = {testing_support::cvn_binary(), "hook", "block"};
  request.stdin_data = event;
  for (auto _ : state) {
    auto output = base::run_process(request);
    if (!output || output->stdout_text.empty()) state.SkipWithError("hook gave no decision");
  }
}
BENCHMARK(BM_HookBlockRead)->Unit(benchmark::kMillisecond)->ComputeStatistics("p50", [](const std::vector<double>& v) {
  std::vector<double> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  return sorted[sorted.size() / 2];
});
