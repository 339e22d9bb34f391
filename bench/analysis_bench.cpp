// Speed targets of the analysis tools:
// - the CODEOWNERS ownership summary of 50,000 files against 200 rules
//   (each rule compiled once per list, not once per path): under 1 s;
// - `code_service_map` on one generated 4,000-file repository (8,000 calls,
//   4,000 routes, half of them with a parameter): under 2 s;
// - `code_hierarchy`, `code_type_graph` and `code_config_deps` within 1.5×
//   the time of their two listings (all nodes, all edges) on the same graph.
// Fixtures are generated in a temp folder and an in-memory store; nothing
// outside them is written.
//
// Figures (ms, a shared machine at load ~14, one run each):
//   ownership summary, 50,000 files x 200 rules     147-182
//   service map, 4,000 files: first cut             5,198 (per-line scans
//     and 32M splits of route and call paths into lists)
//     with line hints, literal routes by path       1,112
//   listings (all nodes + all edges, 20,000 nodes)  50-94
//   code_hierarchy / code_type_graph / config_deps  54-78 / 58-64 / 47-64
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "backend/backend.h"
#include "backend/embedded_graph_store.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "store/datalog_store.h"
#include "tools/analysis/config_deps.h"
#include "tools/analysis/governance_tools.h"
#include "tools/analysis/service_map_tool.h"
#include "tools/analysis/type_hierarchy_tool.h"

namespace {

void BM_OwnershipSummary(benchmark::State& state) {
  std::string text;
  for (int rule = 0; rule < 200; ++rule) text += fmt::format("src/team{:03}/** @team{:03} @lead{:02}\n", rule, rule, rule % 7);
  const auto rules = codeowners::parse(text);
  std::vector<std::string> files;
  for (int file = 0; file < 50000; ++file) files.push_back(fmt::format("./src/team{:03}/mod{}/f{}.ts", file % 250, file % 13, file));
  std::ranges::sort(files);
  for (auto _ : state) benchmark::DoNotOptimize(handlers_analysis::render_owner_summary("CODEOWNERS", rules, files));
}
BENCHMARK(BM_OwnershipSummary)->Unit(benchmark::kMillisecond);

void BM_ServiceMap4000Files(benchmark::State& state) {
  const std::filesystem::path repo =
      std::filesystem::temp_directory_path() / fmt::format("cvn-analysis-bench-{}", ::getpid());
  for (int file = 0; file < 4000; ++file) {
    const auto folder = repo / fmt::format("pkg{:02}", file % 40);
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / fmt::format("m{}.ts", file));
    for (int line = 0; line < 60; ++line)
      out << fmt::format("  const label{}_{} = \"item {}\"; log('step', label{}_{}.get(req.body));\n", file, line, line,
                         file, line);
    // Half the routes take a parameter, so they are matched one by one.
    if (file % 2) out << fmt::format("router.get('/api/items/{}', handler);\n", file);
    else out << fmt::format("router.get('/api/v{}/items/:id', handler);\n", file);
    out << fmt::format("fetch('/api/items/{}');\nfetch('/api/v{}/items/7');\n", file + 1, file);
  }
  for (auto _ : state) {
    handlers_analysis::ServiceRepo scanned{.name = "bench", .path = repo};
    handlers_analysis::scan_service_repo(scanned);
    benchmark::DoNotOptimize(handlers_analysis::render_service_map({scanned}));
  }
  std::filesystem::remove_all(repo);
}
BENCHMARK(BM_ServiceMap4000Files)->Unit(benchmark::kMillisecond)->Iterations(3);

// A class tree and call graph of 20,000 nodes in an in-memory store.
std::shared_ptr<mcp::McpServerState> typed_graph() {
  auto store = datalog_store::DatalogStore::open_in_memory();
  auto state = std::make_shared<mcp::McpServerState>();
  state->backend = std::make_shared<backend::Backend>(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
  for (int file = 0; file < 200; ++file) {
    graph::FileGraph graph;
    graph.file_path = fmt::format("./src/f{}.ts", file);
    for (int n = 0; n < 100; ++n) {
      parser::CodeNode node;
      const int id = file * 100 + n;
      node.id = fmt::format("n{}", id);
      node.name = fmt::format("Type{}", id);
      node.node_type = n % 2 ? "CLASS" : "FUNCTION";
      node.file_path = graph.file_path;
      graph.nodes.push_back(node);
      if (id > 0) {
        parser::CodeEdge edge;
        edge.source = node.id;
        edge.target = fmt::format("n{}", id / 2);
        edge.relation = n % 2 ? parser::EdgeRelation::Extends : parser::EdgeRelation::Calls;
        graph.edges.push_back(edge);
      }
    }
    if (!state->backend->replace_file_graph(graph)) std::abort();
  }
  return state;
}

void BM_Listings(benchmark::State& state) {
  auto server = typed_graph();
  for (auto _ : state) {
    benchmark::DoNotOptimize(server->backend->all_nodes());
    benchmark::DoNotOptimize(server->backend->all_edges());
  }
}
BENCHMARK(BM_Listings)->Unit(benchmark::kMillisecond);

void run_tool(benchmark::State& state, const mcp::ToolHandler& handler, const nlohmann::json& arguments) {
  auto server = typed_graph();
  auto context = mcp::RequestContext::unlimited();
  for (auto _ : state) benchmark::DoNotOptimize(handler(*server, arguments, context));
}

void BM_Hierarchy(benchmark::State& state) {
  run_tool(state, handlers_analysis::handle_code_hierarchy, {{"name", "Type1"}});
}
BENCHMARK(BM_Hierarchy)->Unit(benchmark::kMillisecond);

void BM_TypeGraph(benchmark::State& state) {
  run_tool(state, handlers_analysis::handle_code_type_graph, {{"name", "Type1"}});
}
BENCHMARK(BM_TypeGraph)->Unit(benchmark::kMillisecond);

void BM_ConfigDeps(benchmark::State& state) {
  run_tool(state, handlers_analysis::handle_code_config_deps, {{"symbol", "Type2"}});
}
BENCHMARK(BM_ConfigDeps)->Unit(benchmark::kMillisecond);

}  // namespace
