// How long a restarted server's early watch of its tree takes to start:
// the reading of every .gitignore, then the folders' inotify watches. A
// stored graph's first call waits at the start-up gate until the change
// check that follows it shows its pace, so on a large tree this is most of
// that call's wait.
//
//   EARLY_WATCH_BENCH_TREE=/work/corpora/linux-6.1 build/bench/early_watch_bench
//
// Each step prints its wall time and the process's processor time. Only
// reads the tree. Without EARLY_WATCH_BENCH_TREE it does nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "index/gitignore.h"
#include "index/ignore_patterns.h"
#include "index/watch/early_watch.h"

#include "bench_timing.h"

namespace {

using bench_timing::processor_ms;

template <typename Step>
void timed(const char* what, Step step) {
  const auto wall = std::chrono::steady_clock::now();
  const double processor = processor_ms();
  step();
  std::printf("  %-22s %8.1f ms wall, %8.1f ms processor\n", what,
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count(),
              processor_ms() - processor);
}

void BM_EarlyWatchStart(benchmark::State& state) {
  const char* tree = std::getenv("EARLY_WATCH_BENCH_TREE");
  if (tree == nullptr) {
    state.SkipWithError("EARLY_WATCH_BENCH_TREE is not set");
    return;
  }
  const std::filesystem::path root = std::filesystem::absolute(tree).lexically_normal();
  const indexing::IgnorePatterns patterns = indexing::load_ignore_patterns(root, {});
  for (auto _ : state) {
    timed("ignore files read", [&] { benchmark::DoNotOptimize(indexing::collect_gitignores(root, patterns)); });
    timed("early watch started", [&] {
      auto watch = watcher::EarlyWatch::start(root, patterns);
      if (!watch) state.SkipWithError("the tree could not be watched");
    });
  }
}
BENCHMARK(BM_EarlyWatchStart)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
