// `cvn hook block` on a Read event, from exec to exit: the coding-agent
// client waits for it before every file read, so it must stay well under
// 10 ms at the median.
//
// Nearly all of it is starting the process: the hook's own work is a JSON
// parse and one stat. Each library linked into the program was loaded,
// relocated and initialised at every start, so those only some commands
// need are opened when first used (libcurl, libssl and libcrypto, libcmark-
// gfm, libsqlite3) or live in the HTTP server module only the servers open
// (cpp-httplib with brotli and zlib). Measured on the 15-core build machine
// while others built (p50 of 5 repetitions, the variants run alternately;
// wall time moves with the load, the instruction count does not):
//                                     p50 (load)              instructions  shared libs  symbol/relative relocs
//   libcurl linked                    22.4 ms                           -         44           -
//   libcurl on demand                 11.8-16.1 ms (4-11)     16.2 M             20     10108 / 43075
//   + HTTP module, libssl, libcrypto   6.0-9.4 ms (4-10)        7.4 M             13      5254 / 23543
//   + libcmark-gfm on demand           6.1-8.3 ms (6-11)        7.0 M             12      5149 / 21402
//   + libsqlite3 on demand             6.3-8.2 ms (4-11)        5.8 M             11      3548 / 20049
// (instructions: valgrind --tool=callgrind, whole process; relocations:
// LD_DEBUG=statistics.) An empty C++ program linked with libstdc++ starts in
// 1.7 M instructions here. Of what remains, the dynamic loader's symbol
// lookups are most, chiefly for libstdc++ itself (~1.8k bindings; every C++
// library the program links needs it) and libspdlog (~1.2k, BIND_NOW; the
// program's logger).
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
