// Speed of the graph store: replacing one typical file's graph (a 300-line
// file: ~30 nodes, ~90 edges) with the diff against what is stored, and the
// caller, callee, reference and impact queries on a graph of 200k nodes and
// 1M edges. Targets: a file's graph under 2 ms, the point queries about
// 1 ms, impact at depth 3 on a hub under 50 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/datalog_store.h"

namespace {

using datalog_store::DatalogStore;

// 200,000 nodes with 5 edges each make the 1M edges, and 20 nodes per file spread them over 10,000
// files.
constexpr int kNodes = 200'000;
constexpr int kEdgesPerNode = 5;
constexpr int kNodesPerFile = 20;

std::filesystem::path bench_dir() {
  // The static runs the lambda once, so all stores share one folder. The process id keeps runs at
  // the same time apart.
  static auto dir = [] {
    auto path = std::filesystem::temp_directory_path() / ("cvn_store_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return dir;
}

// Integer division groups the nodes: 0 to 19 lie in f0.py, 20 to 39 in f1.py.
std::string file_of(int i) { return "./src/f" + std::to_string(i / kNodesPerFile) + ".py"; }
std::string id_of(int i) { return file_of(i) + "_function_fn" + std::to_string(i); }
// Names repeat every 50,000 nodes while ids stay unique, so each name belongs to four nodes: fn1
// is nodes 1, 50001, 100001 and 150001. A query by name therefore has several matches to deal
// with.
std::string name_of(int i) { return "fn" + std::to_string(i % 50'000); }

// One file's graph: a FILE node, functions with calls among themselves and
// to placeholders, imports.
graph::FileGraph typical_file(const std::string& path, int variant) {
  // The result has 31 nodes (1 file, 25 functions, 5 imports) and 105 edges (25 contains, 50 calls
  // inside the file, 25 calls to placeholders, 5 imports), 136 rows in all.
  graph::FileGraph file;
  file.file_path = path;
  auto add = [&](std::string id, std::string name, std::string type, std::uint64_t line) {
    parser::CodeNode n;
    n.id = std::move(id);
    n.name = std::move(name);
    n.node_type = std::move(type);
    n.file_path = path;
    n.start_line = line;
    n.end_line = line + 9;
    // Reads n.name because the parameter was moved from above.
    n.signature = "def " + n.name + "(a, b)";
    file.nodes.push_back(std::move(n));
  };
  auto link = [&](std::string source, std::string target, parser::EdgeRelation relation, std::uint64_t line) {
    parser::CodeEdge e;
    e.source = std::move(source);
    e.target = std::move(target);
    e.relation = relation;
    e.call_line = line;
    file.edges.push_back(std::move(e));
  };
  std::string file_id = path + "_file";
  add(file_id, path, "FILE", 0);
  for (int f = 0; f < 25; ++f) {
    std::string id = path + "_function_f" + std::to_string(f);
    add(id, "f" + std::to_string(f), "FUNCTION", static_cast<std::uint64_t>(f * 12 + (f == 3 ? variant : 0)));
    link(file_id, id, parser::EdgeRelation::Contains, 0);
    for (int c = 1; c <= 2; ++c)
      link(id, path + "_function_f" + std::to_string((f + c) % 25), parser::EdgeRelation::Calls,
           static_cast<std::uint64_t>(f * 12 + c));
    // No node with this id is added, so the target is a placeholder.
    link(id, "call_ext" + std::to_string(f), parser::EdgeRelation::Calls, static_cast<std::uint64_t>(f * 12 + 5));
  }
  for (int m = 0; m < 5; ++m) {
    std::string id = path + "_import_m" + std::to_string(m);
    add(id, "m" + std::to_string(m), "IMPORT", 0);
    link(file_id, id, parser::EdgeRelation::Imports, 0);
  }
  return file;
}

DatalogStore& small_store() {
  // Built on first use and shared by the three benchmarks below, which reach it before their timed
  // loops. It holds s0.py to s199.py, all with variant 0.
  static DatalogStore store = [] {
    auto opened = DatalogStore::open_migrating(bench_dir() / "small.datalog");
    if (!opened) std::abort();
    for (int f = 0; f < 200; ++f) (void)opened->replace_file_graph(typical_file("./src/s" + std::to_string(f) + ".py", 0));
    return std::move(*opened);
  }();
  return store;
}

void BM_ReplaceUnchangedFile(benchmark::State& state) {
  DatalogStore& store = small_store();
  // Equal to what small_store wrote for s7.py, and built outside the timed loop, so the diff finds
  // nothing to write.
  graph::FileGraph file = typical_file("./src/s7.py", 0);
  for (auto _ : state) benchmark::DoNotOptimize(store.replace_file_graph(file));
}
BENCHMARK(BM_ReplaceUnchangedFile)->Unit(benchmark::kMillisecond);

void BM_ReplaceChangedFile(benchmark::State& state) {
  DatalogStore& store = small_store();
  int variant = 0;
  // The variant alternates 1, 0, 1, 0, so each write after the first differs from the stored graph
  // in one node. Building the graph is part of the measured time here, unlike in
  // BM_ReplaceUnchangedFile.
  for (auto _ : state) benchmark::DoNotOptimize(store.replace_file_graph(typical_file("./src/s9.py", ++variant % 2)));
}
BENCHMARK(BM_ReplaceChangedFile)->Unit(benchmark::kMillisecond);

void BM_WriteNewFile(benchmark::State& state) {
  DatalogStore& store = small_store();
  int n = 0;
  for (auto _ : state) {
    std::string path = "./src/new" + std::to_string(n++) + ".py";
    benchmark::DoNotOptimize(store.replace_file_graph(typical_file(path, 0)));
    // Removing the file untimed keeps the store at its 200 files. It also makes the path new again
    // when the library calls this function once more and n restarts at 0.
    state.PauseTiming();
    (void)store.delete_file(path);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WriteNewFile)->Unit(benchmark::kMillisecond);

// The index run's writer on a store that was empty: files' graphs added in
// batches of 64, the batches grouped into transactions of about 200k rows,
// with (1) or without (0) the bulk load that builds the secondary indexes
// once at the end. Rows per second count nodes and edges written.
void BM_BulkLoadEmptyStore(benchmark::State& state) {
  constexpr int kFiles = 3000;
  constexpr std::size_t kBatch = 64;
  constexpr std::size_t kGroupRows = 200'000;
  // Built once, before timing starts, and shared by both arguments. The batches hold pointers into
  // this vector, so it must stay unchanged.
  static const std::vector<graph::FileGraph> files = [] {
    std::vector<graph::FileGraph> made;
    for (int f = 0; f < kFiles; ++f) made.push_back(typical_file("./pkg/m" + std::to_string(f) + ".py", 0));
    return made;
  }();
  const bool bulk = state.range(0) != 0;
  std::size_t rows = 0;
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto path = bench_dir() / ("bulk" + std::to_string(run++) + ".datalog");
    std::optional<DatalogStore> opened;
    if (auto store = DatalogStore::open_migrating(path)) opened.emplace(std::move(*store));
    else std::abort();
    state.ResumeTiming();
    std::optional<datalog::Transaction> group;
    std::size_t group_rows = 0;
    bool loading = false;
    for (std::size_t at = 0; at < files.size(); at += kBatch) {
      // Opened only when a batch is waiting, so no empty transaction is left after the last one.
      // The bulk load starts inside the first group and, once started, spans all later ones; if
      // starting it fails, the next group tries again.
      if (!group) {
        group.emplace(std::move(*opened->begin_transaction()));
        if (bulk && !loading) loading = static_cast<bool>(opened->begin_bulk_load());
      }
      std::vector<const graph::FileGraph*> batch;
      for (std::size_t i = at; i < std::min(at + kBatch, files.size()); ++i) {
        batch.push_back(&files[i]);
        group_rows += files[i].nodes.size() + files[i].edges.size();
      }
      if (!opened->put_graphs(batch)) std::abort();
      // Checked after a whole batch, so a group may run over. A full batch is 64 x 136 = 8,704
      // rows, so a group commits after 23 batches, at 200,192 rows. The 3,000 files make two such
      // groups and a last one of 56 files.
      if (group_rows >= kGroupRows) {
        rows += group_rows;
        group_rows = 0;
        if (!group->commit()) std::abort();
        group.reset();
      }
    }
    // Commits the last, smaller group. If the loop ended right on a commit, group is empty and
    // group_rows is 0, so nothing is counted twice.
    if (group && !group->commit()) std::abort();
    rows += group_rows;
    // Runs after the last commit and inside the timed part, so the cost of building the indexes
    // counts against the bulk variant.
    if (loading && !opened->end_bulk_load()) std::abort();
    state.PauseTiming();
    // The store is closed before its database and the two SQLite side files are deleted. Deleting
    // them matters for more than space: run restarts at 0 on the next call, and the same path must
    // then open as an empty store.
    opened.reset();
    std::filesystem::remove(path);
    std::filesystem::remove(path.string() + "-wal");
    std::filesystem::remove(path.string() + "-shm");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(rows));
}
BENCHMARK(BM_BulkLoadEmptyStore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

DatalogStore& large_store() {
  // Built once, by whichever query benchmark runs first, and outside its timed loop. The queries
  // only read, so they can share it.
  static DatalogStore store = [] {
    auto opened = DatalogStore::open_migrating(bench_dir() / "large.datalog");
    if (!opened) std::abort();
    std::vector<parser::CodeNode> nodes;
    for (int i = 0; i < kNodes; ++i) {
      parser::CodeNode n;
      n.id = id_of(i);
      n.name = name_of(i);
      n.node_type = i % 10 ? "FUNCTION" : "CLASS";
      n.file_path = file_of(i);
      n.start_line = static_cast<std::uint64_t>(i % 500);
      n.end_line = n.start_line + 9;
      nodes.push_back(std::move(n));
    }
    (void)opened->put_nodes(nodes);
    std::vector<parser::CodeEdge> edges;
    for (int i = 0; i < kNodes; ++i) {
      for (int k = 0; k < kEdgesPerNode; ++k) {
        parser::CodeEdge e;
        e.source = id_of(i);
        // Every tenth node's first edge goes to the hub fn1.
        int target = k == 0 && i % 10 == 0 ? 1 : static_cast<int>((static_cast<long long>(i) * 7919 + k * 104729 + 1) % kNodes);
        // Nodes 0, 10, 20 and so on give the hub, node 1, 20,000 incoming calls. Other targets are
        // spread by the multiplier: node 1 with k = 0 goes to 7920. As 7919 shares no factor with
        // kNodes, each k from 1 to 4 reaches every node exactly once.
        e.target = id_of(target);
        // One edge in five is a type use, so the graph is not made of calls alone.
        e.relation = k == 4 ? parser::EdgeRelation::UsesType : parser::EdgeRelation::Calls;
        e.call_line = static_cast<std::uint64_t>(k + 1);
        edges.push_back(std::move(e));
      }
      // Flushes after every 20,000 nodes, so at most 100,000 edges are held in memory. The call
      // after the loop writes what remains.
      if (edges.size() >= 100'000) {
        (void)opened->put_edges(edges);
        edges.clear();
      }
    }
    (void)opened->put_edges(edges);
    return std::move(*opened);
  }();
  return store;
}

void BM_CallersOf(benchmark::State& state) {
  DatalogStore& store = large_store();
  int i = 0;
  // Cycles through fn12345 to fn13344, all below 50,000 and so all present, which keeps one name's
  // result from deciding the figure.
  for (auto _ : state) benchmark::DoNotOptimize(store.callers_of(name_of(12'345 + (i++ % 1000))));
}
BENCHMARK(BM_CallersOf)->Unit(benchmark::kMillisecond);

void BM_CalleesOf(benchmark::State& state) {
  DatalogStore& store = large_store();
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store.callees_of(name_of(12'345 + (i++ % 1000))));
}
BENCHMARK(BM_CalleesOf)->Unit(benchmark::kMillisecond);

void BM_ReferencesTo(benchmark::State& state) {
  DatalogStore& store = large_store();
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store.references_to(name_of(12'345 + (i++ % 1000))));
}
BENCHMARK(BM_ReferencesTo)->Unit(benchmark::kMillisecond);

void BM_ImpactDepth3(benchmark::State& state) {
  DatalogStore& store = large_store();
  // The start name is fixed, so every iteration asks for the same walk, three levels deep.
  for (auto _ : state) benchmark::DoNotOptimize(store.impact(name_of(12'345), 3));
}
BENCHMARK(BM_ImpactDepth3)->Unit(benchmark::kMillisecond);

}  // namespace
