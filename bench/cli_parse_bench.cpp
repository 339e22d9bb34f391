// Start-up cost of the command line: building the whole grammar and parsing
// a typical argument list. Every cvn invocation (hooks included) pays this.
#include <benchmark/benchmark.h>

#include "cli/args.h"

static void BM_BuildGrammar(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(cli::Args::command_definition());
}
BENCHMARK(BM_BuildGrammar);

static void BM_ParseCommandLine(benchmark::State& state) {
  const std::vector<std::string> words = {"--graph-port", "7000", "-v", "hook", "ban-memory", "--marker"};
  for (auto _ : state) benchmark::DoNotOptimize(cli::Args::try_parse(words));
}
BENCHMARK(BM_ParseCommandLine);
