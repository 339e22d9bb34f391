// The graph-reading quality tools on a generated graph of 200k nodes and
// 1M CALLS edges (the Datalog benchmark's shape: 20 functions per file,
// five calls each), each beside the listing it reads: code_cycles against
// the cross-file pairs query, code_test_coverage and code_dead against
// all_nodes + all_edges, and a code_deadgame scan against all_nodes +
// call_edges. The target is each tool within 2x of its listing.
//
// Figures (mean of 3, ms; a shared machine at load 13):
//   cross-file pairs 9,894 (its first call also builds the graph)
//   code_cycles 3,892
//   all_nodes + all_edges 1,940: code_test_coverage 3,618 (1.86x), code_dead 2,226 (1.15x)
//   all_nodes + call_edges 4,157: code_deadgame scan 6,045 (1.45x)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "backend/backend.h"
#include "backend/embedded_graph_store.h"
#include "mcp/dead_game_tool.h"
#include "mcp/server_state.h"
#include "quality/dead_code.h"
#include "quality/file_cycles.h"
#include "quality/test_coverage.h"
#include "store/datalog_store.h"

namespace {

constexpr int kNodes = 200'000;
constexpr int kPerFile = 20;
constexpr int kEdgesPerNode = 5;

std::string node_id(int i) { return "src/f" + std::to_string(i / kPerFile) + ".rs::fn" + std::to_string(i); }
std::string file_of(int i) { return "src/f" + std::to_string(i / kPerFile) + ".rs"; }
int edge_target(int i, int k) { return static_cast<int>((static_cast<long long>(i) * 7919 + k * 104729 + 1) % kNodes); }

mcp::McpServerState& state() {
  static std::shared_ptr<mcp::McpServerState> shared = [] {
    auto made = std::make_shared<mcp::McpServerState>();
    made->root = std::filesystem::temp_directory_path() / ("cvn_quality_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(made->root);
    auto store = datalog_store::DatalogStore::open_in_memory();
    made->backend =
        std::make_shared<backend::Backend>(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
    made->dead_code = std::make_shared<mcp::SharedDeadGame>(made->root);
    for (int first = 0; first < kNodes; first += kPerFile) {
      graph::FileGraph file;
      file.file_path = file_of(first);
      for (int i = first; i < first + kPerFile; ++i) {
        parser::CodeNode node;
        node.id = node_id(i);
        node.name = "fn" + std::to_string(i % 50000);
        node.node_type = i % 10 ? "FUNCTION" : "CLASS";
        node.file_path = file.file_path;
        node.start_line = static_cast<std::uint64_t>(i % 500);
        node.end_line = node.start_line + 9;
        file.nodes.push_back(std::move(node));
        for (int k = 0; k < kEdgesPerNode; ++k) {
          parser::CodeEdge edge;
          edge.source = node_id(i);
          edge.target = node_id(edge_target(i, k));
          edge.relation = parser::EdgeRelation::Calls;
          file.edges.push_back(std::move(edge));
        }
      }
      (void)made->backend->put_graph(file);
    }
    return made;
  }();
  return *shared;
}

void BM_CrossFilePairs(benchmark::State& loop) {
  for (auto _ : loop) benchmark::DoNotOptimize(state().backend->embedded_store()->cross_file_call_pairs());
}
void BM_CodeCycles(benchmark::State& loop) {
  for (auto _ : loop) benchmark::DoNotOptimize(handlers_quality::code_cycles(state(), nlohmann::json::object()));
}
void BM_AllNodesAndEdges(benchmark::State& loop) {
  for (auto _ : loop) {
    benchmark::DoNotOptimize(state().backend->all_nodes());
    benchmark::DoNotOptimize(state().backend->all_edges());
  }
}
void BM_CodeTestCoverage(benchmark::State& loop) {
  for (auto _ : loop)
    benchmark::DoNotOptimize(handlers_quality::code_test_coverage(state(), nlohmann::json::object()));
}
void BM_CodeDead(benchmark::State& loop) {
  for (auto _ : loop) benchmark::DoNotOptimize(handlers_quality::code_dead(state(), nlohmann::json::object()));
}
void BM_AllNodesAndCallEdges(benchmark::State& loop) {
  for (auto _ : loop) {
    benchmark::DoNotOptimize(state().backend->all_nodes());
    benchmark::DoNotOptimize(state().backend->call_edges());
  }
}
void BM_DeadGameScan(benchmark::State& loop) {
  for (auto _ : loop)
    benchmark::DoNotOptimize(mcp::handle_code_deadgame(state(), nlohmann::json{{"action", "scan"}}));
}

BENCHMARK(BM_CrossFilePairs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CodeCycles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AllNodesAndEdges)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CodeTestCoverage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CodeDead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AllNodesAndCallEdges)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeadGameScan)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
