// Speed of the memory server's JSONL store on one nucleus of 10,000
// engrams with 768-dimension vectors, file reads included: a search, a
// page of get_memory and one add each take under 1 s at the median.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <fstream>
#include <random>
#include <stdexcept>

#include "memory/graph_store/jsonl_graph_store.h"
#include "memory/local_memory.h"
#include "memory_server/routes.h"

namespace {

constexpr int kEngrams = 10000;
constexpr int kDimension = 768;

// Draws from the caller's generator by reference, so successive calls give different vectors while
// a fixed seed repeats the same sequence on each run.
std::vector<float> random_vector(std::mt19937& random) {
  std::uniform_real_distribution<float> value(-1, 1);
  std::vector<float> out(kDimension);
  for (auto& v : out) v = value(random);
  return out;
}

// The scratch HOME, removed when the benchmark process ends.
struct ScratchHome {
  // Stays empty until mkdtemp has succeeded, and the destructor skips an empty path.
  std::filesystem::path path;
  ~ScratchHome() {
    // The error_code overload reports a failed removal here instead of throwing out of a
    // destructor.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

// A private HOME holding the nucleus "bench", made once per process.
const graph_store::JsonlGraphStore& store() {
  // The lambda runs on the first call only, whichever benchmark makes it; later calls return the
  // same store.
  static const graph_store::JsonlGraphStore made = [] {
    // mkdtemp overwrites the trailing X's in place, so afterwards this string is the real
    // directory name.
    std::string pattern = (std::filesystem::temp_directory_path() / "cvn-memsrv-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // Static, so the directory outlives the lambda. Its construction finishes before that of
    // `made`, so it is destroyed after the store.
    static ScratchHome scratch;
    scratch.path = pattern;
    ::setenv("HOME", pattern.c_str(), 1);
    auto path = local_memory::namespace_path(graph_store::jsonl::engram_namespace("bench", "default"));
    if (!path) throw std::runtime_error(path.error().one_line());
    // Closed, and so flushed, as the lambda returns, before any caller gets the store.
    std::ofstream out(*path);
    std::mt19937 random(11);
    for (int i = 0; i < kEngrams; ++i) {
      graph_store::Engram engram{"mem_" + std::to_string(i), "default", "note number " + std::to_string(i) + " about stores",
                                 {}, "2025-01-01T00:00:00+00:00", random_vector(random), "bench"};
      out << *memory::to_json_line(graph_store::jsonl::entry_from_engram("bench", engram)) << "\n";
    }
    return graph_store::JsonlGraphStore{};
  }();
  return made;
}

void BM_Search(benchmark::State& state) {
  // Fetched before the timed loop, which keeps the seeding out of the figures.
  const auto& s = store();
  std::mt19937 random(3);
  auto query = random_vector(random);
  for (auto _ : state) benchmark::DoNotOptimize(s.search_engrams("bench", std::string("default"), "stores", query, 10));
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GetMemoryPage(benchmark::State& state) {
  // The deleter does nothing because the store is a static object that this pointer must not free.
  auto shared = std::shared_ptr<const graph_store::GraphStore>(&store(), [](const graph_store::GraphStore*) {});
  memory_server::MemoryServerState server{shared, std::make_shared<const std::optional<std::string>>()};
  memory::GetMemoryBody body;
  body.user_id = "bench";
  for (auto _ : state) benchmark::DoNotOptimize(memory_server::product_get_memory(server, std::nullopt, body));
}
BENCHMARK(BM_GetMemoryPage)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Add(benchmark::State& state) {
  const auto& s = store();
  std::mt19937 random(5);
  int n = 0;
  for (auto _ : state) {
    // Making the vector and the timestamp falls inside the timed loop. Ids run from added_0 to
    // added_9 over the ten iterations.
    graph_store::Engram engram{"added_" + std::to_string(n++), "default", "one more", {}, local_memory::now_rfc3339(),
                               random_vector(random), "bench"};
    benchmark::DoNotOptimize(s.upsert_engram("bench", engram));
  }
}
// Registered last, so in the default order the read benchmarks run before the store grows.
BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
