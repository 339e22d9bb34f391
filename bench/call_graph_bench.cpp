// The callers and callees tools' call graph at the scale of a large C tree,
// without a store: a synthetic node list shaped like the Linux 6.1 graph's
// (about 180 nodes a file, one in six a function or a type, names that
// repeat across files) and 1.25 CALLS edges a node, a third of them
// placeholders of called names. Times the build from the node list and the
// edge scan, the heap the graph keeps, and its load from a kept copy.
//
// CALL_GRAPH_BENCH_NODES sets the node count (default 1,000,000; the Linux
// graph has 10.3M nodes and 12.7M edges).
//
// Figures (RelWithDebInfo, shared loaded machine, mean of 3 builds):
//                           before (string maps)   after (flat arrays)
//   1M nodes, 1.25M edges
//     build                 8,567 ms               1,336-1,808 ms
//     heap kept             357 MB                 18.6 MB
//     load from a kept copy                        100-110 ms (18 MB file)
//     peak RSS of the run   1,044 MB               706-735 MB
//   10.3M nodes, 12.9M edges (the Linux graph's size)
//     build                 140,012 ms             24,248-24,865 ms
//     heap kept             3,677 MB               188 MB
//     load from a kept copy                        1,512-1,544 ms (186 MB file)
//     peak RSS of the run   10,976 MB              7,637 MB
// Of the large build about a tenth goes to the id tables, three fifths to
// the edges (two probes a row, each a cache miss at this size) and the
// rest to sorting the keys; of the load nearly all to checking the keys'
// order, which reads the name and file of every key from the node list.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mcp/call_graph.h"
#include "mcp/graph_snapshot.h"
#include "mcp/graph_snapshot_nodes.h"
#include "mcp/kept_copy_file.h"

namespace {

std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct SyntheticGraph {
  std::vector<backend::NodeRow> rows;
  std::vector<backend::CallEdgeRow> edges;
  std::shared_ptr<const mcp::SnapshotNodes> nodes;
};

const SyntheticGraph& graph() {
  static const SyntheticGraph built = [] {
    SyntheticGraph g;
    const char* configured = std::getenv("CALL_GRAPH_BENCH_NODES");
    const std::size_t count = configured != nullptr ? std::strtoull(configured, nullptr, 10) : 1'000'000;
    std::mt19937_64 random(42);
    const std::size_t distinct_names = count / 9;  // a function name is borne by about two functions
    std::vector<std::size_t> callables;
    g.rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string file =
          "./drivers/part" + std::to_string(i / 180 % 300) + "/file" + std::to_string(i / 180) + ".c";
      const std::uint64_t roll = random() % 100;
      const std::string name = "name_" + std::to_string(random() % distinct_names);
      const char* label = roll < 15 ? "FUNCTION" : roll < 17 ? "STRUCT" : roll < 60 ? "variable" : "block";
      if (roll < 15) callables.push_back(i);
      g.rows.push_back({file + "::" + name + "#" + std::to_string(i), name, label, file,
                        static_cast<std::int64_t>(i % 180 * 10), static_cast<std::int64_t>(i % 180 * 10 + 8)});
    }
    // Grouped by source, as the store hands them out.
    const std::size_t edge_count = count * 5 / 4;
    for (std::size_t e = 0; e < edge_count;) {
      const backend::NodeRow& source = g.rows[callables[random() % callables.size()]];
      for (int k = 0; k < 8 && e < edge_count; ++k, ++e) {
        const backend::NodeRow& target = g.rows[callables[random() % callables.size()]];
        const auto line = source.start_line + k + 1;
        if (random() % 3 == 0) g.edges.push_back({source.id, "call_" + target.name, line});
        else g.edges.push_back({source.id, target.id, line});
      }
    }
    g.nodes = mcp::SnapshotNodes::build(g.rows);
    g.nodes->prepare_lookups();
    return g;
  }();
  return built;
}

mcp::CallEdgeScan scan() {
  return [](const std::function<void(const backend::CallEdgeView&)>& visit) -> base::Status {
    for (const backend::CallEdgeRow& edge : graph().edges) visit({edge.source, edge.target, edge.call_line});
    return {};
  };
}

void BM_CallGraphBuild(benchmark::State& state) {
  const SyntheticGraph& g = graph();
  double kept_mb = 0;
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    auto built = mcp::build_call_graph(g.nodes, scan(), "", 0);
    kept_mb = static_cast<double>(heap_in_use() - before) / 1e6;
    benchmark::DoNotOptimize(built);
  }
  state.counters["nodes"] = static_cast<double>(g.rows.size());
  state.counters["edges"] = static_cast<double>(g.edges.size());
  state.counters["kept_MB"] = kept_mb;
}
BENCHMARK(BM_CallGraphBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// A server started on an unchanged graph: the kept copy opened, mapped and
// checked (every index, offset and the key order) instead of built.
void BM_CallGraphLoadFromKeptCopy(benchmark::State& state) {
  const SyntheticGraph& g = graph();
  const auto folder = std::filesystem::temp_directory_path() / ("cvn-call-graph-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto path = folder / "kept";
  double file_mb = 0;
  {
    auto built = mcp::CallGraph::build(*g.nodes, scan());
    mcp::KeptCopyWriter writer;
    built->save(writer);
    if (!writer.write(path, "bench")) state.SkipWithError("writing the kept copy failed");
    file_mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  }
  for (auto _ : state) {
    auto reader = mcp::KeptCopyReader::open(path, "bench");
    if (!reader || !*reader) {
      state.SkipWithError("opening the kept copy failed");
      break;
    }
    auto loaded = mcp::CallGraph::load(**reader, *g.nodes);
    if (!loaded) state.SkipWithError(loaded.error().message().c_str());
    benchmark::DoNotOptimize(loaded);
  }
  state.counters["file_MB"] = file_mb;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_CallGraphLoadFromKeptCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
