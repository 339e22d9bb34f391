// `cvn hook block` on a Read event, from exec to exit: the coding-agent
// client waits for it before every file read, so it must stay well under
// 10 ms at the median.
//
// Nearly all of it is starting the process: the hook's own work is a JSON
// parse and one stat. What the start-up cost, measured on the 15-core
// build machine (p50 of 5 repetitions; before and after alternated, load
// averages 4-7):
//   libcurl linked (46 libraries)                        22.4 ms
//   libcurl opened on demand                             12.5-14.0 ms
//   + cpp-httplib in a module opened by the servers      11.5-12.0 ms (load 10-12)
//   + libssl and libcrypto opened on demand               7.5-7.6 ms
// The program now links 13 shared libraries; the dynamic loader does 5254
// symbol and 23543 relative relocations (LD_DEBUG=statistics), down from
// 10108 and 43075. An empty C++ program starts in 1.1-2.3 ms here. Of what
// remains, the loader's symbol lookups and the kernel's page faults are
// most; libsqlite3 (BIND_NOW, ~1.6k lookups, ~1.3 ms linked into an empty
// program) would be the next library to open on demand.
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
