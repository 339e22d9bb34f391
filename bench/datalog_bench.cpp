// Speed of the Datalog engine on a generated code graph of 200k nodes and 1M
// edges: point queries, whole-graph queries and the bulk write, each beside
// the same question as hand-written SQL on the same tables (the floor).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "datalog/database.h"

namespace {

using datalog::Value;

// With five edges a node the graph holds 1,000,000 edges: 800,000 CALLS and 200,000 USES_TYPE, the
// last edge of each node being the USES_TYPE one. Both write paths, the SQL floor and the fixed
// names in the queries below rest on these sizes.
constexpr int kNodes = 200'000;
constexpr int kEdgesPerNode = 5;

std::string bench_path() {
  // Made once on the first call, which also creates the folder. The process id in its name keeps
  // two runs apart, and the write benchmarks add a suffix to this path, so their stores never
  // touch the graph the queries read.
  static std::string path = [] {
    auto dir = std::filesystem::temp_directory_path() / ("cvn_datalog_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / "graph.datalog").string();
  }();
  return path;
}

const char* kNodeSchema =
    "{:create code_node {id: String => name: String, node_type: String, file_path: String, start_line: Int default 0, "
    "end_line: Int default 0, start_col: Int default 0, end_col: Int default 0, signature: String default '', "
    "return_type: String default '', framework_role: String default '',}}";
// The columns before the arrow are the key, so source, target and relation together name one edge;
// call_line lies outside it, and two calls between the same pair would share one row. The
// generator never makes such a pair.
const char* kEdgeSchema =
    "{:create code_edge {source: String, target: String, relation: String, => target_name: String default '', "
    "call_line: Int default 0, tier: String default 'certain', confidence: Float default 1.0, extractor: String "
    "default '',}}";

// Twenty nodes share a file, so node 4242 becomes src/f212.rs::fn4242. The id keeps the full
// number, whereas the name column takes it modulo 50,000, which gives each name to four nodes.
std::string node_id(int i) { return "src/f" + std::to_string(i / 20) + ".rs::fn" + std::to_string(i); }
// Spreads targets without a random generator, so every run and both engines see the same edges:
// node 0 points to 1, 104730 and, after wrapping, 9459. As 7919 shares no factor with 200,000,
// each k gives every node exactly one incoming edge, hence four CALLS and one USES_TYPE. The
// product reaches about 1.58 billion at the last node; the 64-bit cast leaves room for a larger
// kNodes.
int edge_target(int i, int k) { return static_cast<int>((static_cast<long long>(i) * 7919 + k * 104729 + 1) % kNodes); }

// A bulk-write run's database with its WAL and shared-memory files.
void remove_store_files(const std::string& path) {
  // Removing a file that does not exist is no error here, so this also serves before a first run.
  // The database must be closed beforehand.
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
}

void write_nodes(datalog::Database& db) {
  std::vector<datalog::Row> rows;
  for (int i = 0; i < kNodes; ++i) {
    // Every tenth node is a CLASS and the rest are FUNCTIONs. The columns not given, such as
    // signature and framework_role, are left to the schema's defaults.
    rows.push_back({Value(node_id(i)), Value("fn" + std::to_string(i % 50000)), Value(i % 10 ? "FUNCTION" : "CLASS"),
                    Value("src/f" + std::to_string(i / 20) + ".rs"), Value(i % 500), Value(i % 500 + 9)});
  }
  (void)db.import_rows("code_node", {"id", "name", "node_type", "file_path", "start_line", "end_line"}, rows);
}

// Writes all edges in one transaction scope, in batches as the index writer does.
void write_edges(datalog::Database& db) {
  // Opened before the first batch so that all batches share one commit; without it each import
  // would stand alone and the time would measure commits as well.
  auto tx = db.begin_transaction();
  std::vector<datalog::Row> rows;
  for (int i = 0; i < kNodes; ++i) {
    for (int k = 0; k < kEdgesPerNode; ++k) {
      int t = edge_target(i, k);
      const char* relation = k == 4 ? "USES_TYPE" : "CALLS";
      rows.push_back({Value(node_id(i)), Value(node_id(t)), Value(relation), Value("fn" + std::to_string(t % 50000)),
                      Value(k + 1)});
    }
    // Checked once a node, after its five edges, so a batch holds exactly 5,000 rows from 1,000
    // nodes, and the million edges make 200 batches. The import after the loop takes what remains,
    // which is nothing at the present sizes.
    if (rows.size() >= 5000) {
      (void)db.import_rows("code_edge", {"source", "target", "relation", "target_name", "call_line"}, rows);
      rows.clear();
    }
  }
  (void)db.import_rows("code_edge", {"source", "target", "relation", "target_name", "call_line"}, rows);
  if (tx) (void)tx->commit();
}

datalog::Database& graph() {
  // Built on first use and kept for the whole process, so the cost falls outside the timed loops
  // as long as callers ask for the graph before their loop, as run_query and run_sql do.
  static std::unique_ptr<datalog::Database> db = [] {
    std::filesystem::remove(bench_path());
    auto opened = datalog::Database::open(bench_path());
    if (!opened) std::abort();
    (void)(*opened)->run_script(kNodeSchema);
    (void)(*opened)->run_script(kEdgeSchema);
    write_nodes(**opened);
    write_edges(**opened);
    return std::move(*opened);
  }();
  return *db;
}

void run_query(benchmark::State& state, const std::string& script) {
  auto& db = graph();
  std::size_t rows = 0;
  for (auto _ : state) {
    // The script text goes to the engine on each iteration, so whatever it does to turn the text
    // into an answer is timed, as is freeing the result at the end of the iteration. The SQL side
    // prepares its statement once, outside the loop.
    auto result = db.run_script(script, {}, datalog::Mode::ReadOnly);
    if (!result) {
      state.SkipWithError(result.error().message().c_str());
      return;
    }
    rows = result->rows.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void run_sql(benchmark::State& state, const char* sql) {
  // Called for its effect alone: the read-only open below cannot create a database, so the file
  // and its tables must exist first.
  graph();
  sqlite3* db = nullptr;
  sqlite3_open_v2(bench_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    // The message belongs to the connection, so it is read before the close.
    state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_close(db);
    return;
  }
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      // SQLite hands out column values on request, so each cell is fetched as text to make the
      // floor pay for reading the rows and not just for stepping over them.
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
      ++rows;
    }
    // Rewinds the statement for the next iteration; the prepared plan is kept.
    sqlite3_reset(stmt);
  }
  state.counters["rows"] = static_cast<double>(rows);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

// Times the open, the creation of the edge relation and the write together. No nodes are written,
// since the edge relation stands without them.
void BM_BulkWrite1MEdges(benchmark::State& state) {
  for (auto _ : state) {
    std::string path = bench_path() + ".bulk";
    std::filesystem::remove(path);
    auto db = datalog::Database::open(path);
    (void)(*db)->run_script(kEdgeSchema);
    write_edges(**db);
    state.PauseTiming();
    // The arrow reaches the owning pointer inside the result, so this destroys the database and
    // lets go of its files before they are removed. Both steps happen with the clock stopped.
    db->reset();
    remove_store_files(path);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BulkWrite1MEdges)->Iterations(1)->Unit(benchmark::kSecond);

// The bulk write as the index writer makes it: the same rows as borrowed
// cells (every column given, as the writer gives them), in batches of 2000
// rows, each batch one statement over the cell table.
void BM_BulkWrite1MEdgesCells(benchmark::State& state) {
  // The cells form one flat list without row marks, so this order must match the order in which
  // each row's eight cells are added below.
  const std::vector<std::string> headers = {"source", "target",    "relation", "target_name",
                                            "call_line", "tier", "confidence", "extractor"};
  for (auto _ : state) {
    std::string path = bench_path() + ".bulkcells";
    std::filesystem::remove(path);
    auto db = datalog::Database::open(path);
    (void)(*db)->run_script(kEdgeSchema);
    {
      // The inner block ends the transaction and the borrowed buffers before the database they
      // belong to is destroyed.
      auto tx = (*db)->begin_transaction();
      std::vector<std::string> texts;
      std::vector<datalog::CellRef> cells;
      auto flush = [&] {
        (void)(*db)->import_cells("code_edge", headers, cells);
        // Cells go first because they point into the texts. Clearing a vector keeps its capacity,
        // so the single reserve below holds for every later batch too.
        cells.clear();
        texts.clear();
      };
      texts.reserve(3 * 2000);
      for (int i = 0; i < kNodes; ++i) {
        for (int k = 0; k < kEdgesPerNode; ++k) {
          int t = edge_target(i, k);
          // Reserved above, so the texts the cells borrow stay where they are.
          texts.push_back(node_id(i));
          const std::string& source = texts.back();
          texts.push_back(node_id(t));
          const std::string& target = texts.back();
          texts.push_back("fn" + std::to_string(t % 50000));
          const std::string& name = texts.back();
          cells.insert(cells.end(), {datalog::CellRef::of_text(source), datalog::CellRef::of_text(target),
                                     datalog::CellRef::of_text(k == 4 ? "USES_TYPE" : "CALLS"),
                                     datalog::CellRef::of_text(name), datalog::CellRef::of_int(k + 1),
                                     datalog::CellRef::of_text("certain"), datalog::CellRef::of_float(1.0),
                                     datalog::CellRef::of_text("")});
          // Each row adds exactly three texts, so the count meets 6,000 precisely after 2,000 rows
          // and the test for equality cannot be stepped over. Flushing any later would outgrow the
          // reserve, move the strings and leave the cells pointing at freed memory.
          if (texts.size() == 3 * 2000) flush();
        }
      }
      flush();
      if (tx) (void)tx->commit();
    }
    state.PauseTiming();
    db->reset();
    remove_store_files(path);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BulkWrite1MEdgesCells)->Iterations(1)->Unit(benchmark::kSecond);

// The floor for the bulk write: the same rows into the same table and index
// through one prepared INSERT in one transaction, with the engine's pragmas
// and SQLite's default page cache (argument 0) or the engine writer's
// larger one (argument 1).
void BM_BulkWrite1MEdgesSql(benchmark::State& state) {
  for (auto _ : state) {
    std::string path = bench_path() + ".bulksql";
    std::filesystem::remove(path);
    {
      // The engine creates the table so that the floor writes into the same layout, then closes at
      // the end of this block before SQLite opens the file directly.
      auto db = datalog::Database::open(path);
      (void)(*db)->run_script(kEdgeSchema);
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA secure_delete=OFF", nullptr, nullptr,
                 nullptr);
    // A negative cache size counts KiB, so this is 64 MiB.
    if (state.range(0) == 1) sqlite3_exec(db, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO \"r:code_edge\" (source, target, relation, target_name, call_line, "
                       "tier, confidence, extractor) VALUES (?, ?, ?, ?, ?, 'certain', 1.0, '')",
                       -1, &stmt, nullptr);
    // Takes the write lock at once and holds all million inserts in one transaction.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int i = 0; i < kNodes; ++i) {
      std::string source = node_id(i);
      for (int k = 0; k < kEdgesPerNode; ++k) {
        int t = edge_target(i, k);
        std::string target = node_id(t);
        std::string name = "fn" + std::to_string(t % 50000);
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so source, target and name
        // must outlive the step. They do: source lives for the node's five edges, the other two
        // for one, and all are bound afresh before the next step.
        sqlite3_bind_text(stmt, 1, source.c_str(), static_cast<int>(source.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, target.c_str(), static_cast<int>(target.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, k == 4 ? "USES_TYPE" : "CALLS", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 4, name.c_str(), static_cast<int>(name.size()), SQLITE_STATIC);
        sqlite3_bind_int(stmt, 5, k + 1);
        sqlite3_step(stmt);
        // A statement that has been stepped must be reset before it accepts new bindings.
        sqlite3_reset(stmt);
      }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // The statement is finalized first, since sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.PauseTiming();
    remove_store_files(path);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BulkWrite1MEdgesSql)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// Four nodes bear the name fn4242 and each has four incoming CALLS edges, so 16 edges match. Their
// callers' numbers differ by multiples of 50,000 and so share names, which leaves four distinct
// rows.
void BM_CallersOf(benchmark::State& state) {
  run_query(state, "?[caller_name] := *code_node{id: target_id, name: \"fn4242\"}, *code_edge{source: source_id, "
                   "target: target_id, relation}, relation = 'CALLS', *code_node{id: source_id, name: caller_name}");
}
BENCHMARK(BM_CallersOf)->Unit(benchmark::kMillisecond);

void BM_CallersOfSql(benchmark::State& state) {
  // DISTINCT is needed for the same answer: without it the join returns all 16 edges' caller
  // names.
  run_sql(state, "SELECT DISTINCT c.name FROM \"r:code_node\" t JOIN \"r:code_edge\" e ON e.target = t.id "
                 "JOIN \"r:code_node\" c ON c.id = e.source WHERE t.name = 'fn4242' AND e.relation = 'CALLS' ORDER BY 1");
}
BENCHMARK(BM_CallersOfSql)->Unit(benchmark::kMillisecond);

// Selects the 20 nodes numbered 15540 to 15559 through the file path, which is not the key.
void BM_FileNodes(benchmark::State& state) {
  run_query(state, "?[id, node_type, signature, start_line, end_line] := *code_node{id, node_type, signature, "
                   "start_line, end_line, file_path}, file_path = \"src/f777.rs\"");
}
BENCHMARK(BM_FileNodes)->Unit(benchmark::kMillisecond);

void BM_FileNodesSql(benchmark::State& state) {
  run_sql(state, "SELECT DISTINCT id, node_type, signature, start_line, end_line FROM \"r:code_node\" "
                 "WHERE file_path = 'src/f777.rs' ORDER BY 1, 2, 3, 4, 5");
}
BENCHMARK(BM_FileNodesSql)->Unit(benchmark::kMillisecond);

// One step back along the edges from a single node. It yields four rows, the CALLS edges into node
// 4242; its USES_TYPE edge is filtered out, and the other three relations do not occur in this
// graph.
void BM_ImpactStep(benchmark::State& state) {
  run_query(state, "?[caller_id, caller_name, caller_file, caller_line, caller_type, caller_role, rel] := "
                   "*code_edge{source: caller_id, target: target_id, relation: rel}, target_id = \"" + node_id(4242) +
                   "\", (rel = 'CALLS' or rel = 'HAS_METHOD' or rel = 'EXTENDS' or rel = 'IMPLEMENTS'), "
                   "*code_node{id: caller_id, name: caller_name, file_path: caller_file, start_line: caller_line, "
                   "node_type: caller_type, framework_role: caller_role}");
}
BENCHMARK(BM_ImpactStep)->Unit(benchmark::kMillisecond);

void BM_ImpactStepSql(benchmark::State& state) {
  // Static, so the text is put together once and the pointer given to run_sql stays valid.
  static std::string sql = "SELECT DISTINCT e.source, n.name, n.file_path, n.start_line, n.node_type, "
                           "n.framework_role, e.relation FROM \"r:code_edge\" e JOIN \"r:code_node\" n ON n.id = "
                           "e.source WHERE e.target = '" + node_id(4242) + "' AND e.relation IN ('CALLS', "
                           "'HAS_METHOD', 'EXTENDS', 'IMPLEMENTS') ORDER BY 1, 2, 3, 4, 5, 6, 7";
  run_sql(state, sql.c_str());
}
BENCHMARK(BM_ImpactStepSql)->Unit(benchmark::kMillisecond);

// Every source was written as a node, so the answer is empty and the time is that of checking a
// million edges against the node table.
void BM_OrphanSweep(benchmark::State& state) {
  run_query(state, "?[source, target, relation] := *code_edge{source, target, relation}, not *code_node{id: source}");
}
BENCHMARK(BM_OrphanSweep)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OrphanSweepSql(benchmark::State& state) {
  // No DISTINCT here, because the three columns are the edge's key and cannot repeat.
  run_sql(state, "SELECT source, target, relation FROM \"r:code_edge\" e WHERE NOT EXISTS (SELECT 1 FROM "
                 "\"r:code_node\" n WHERE n.id = e.source) ORDER BY 1, 2, 3");
}
BENCHMARK(BM_OrphanSweepSql)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each of the 800,000 CALLS edges needs two node look-ups, one for each end, before pairs within
// one file are dropped and repeated pairs are merged.
void BM_CrossFileCallPairs(benchmark::State& state) {
  run_query(state, "?[source_file, target_file] := *code_edge{source: src_id, target: tgt_id, relation}, relation = "
                   "'CALLS', *code_node{id: src_id, file_path: source_file}, *code_node{id: tgt_id, file_path: "
                   "target_file}, source_file != target_file");
}
BENCHMARK(BM_CrossFileCallPairs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CrossFileCallPairsSql(benchmark::State& state) {
  run_sql(state, "SELECT DISTINCT s.file_path, t.file_path FROM \"r:code_edge\" e JOIN \"r:code_node\" s ON s.id = "
                 "e.source JOIN \"r:code_node\" t ON t.id = e.target WHERE e.relation = 'CALLS' AND s.file_path <> "
                 "t.file_path ORDER BY 1, 2");
}
BENCHMARK(BM_CrossFileCallPairsSql)->Unit(benchmark::kMillisecond)->Iterations(3);

// The result holds all million edges, as the key columns are among those asked for and no rows
// merge, so this chiefly measures producing a large answer. It has no SQL counterpart.
void BM_AllEdgesSorted(benchmark::State& state) {
  run_query(state, "?[source, target, relation, call_line] := *code_edge{source, target, relation, call_line}");
}
BENCHMARK(BM_AllEdgesSorted)->Unit(benchmark::kMillisecond)->Iterations(3);

// Many small committed writes, as the watcher makes them (one file's rows
// per transaction): each commit also replaces the written relations' write
// stamps, which must stay a small part of a commit. Writes of one node row
// and of one edge row, each its own transaction, on an empty file graph.
// Figures (4000 commits, a shared machine, old and new binaries run in
// turns): without stamps 0.70-0.84 s, with them 0.95-1.00 s: about 60 us
// more per commit, mostly the stamp table's page going into the WAL. A
// commit of a real file's rows, and the index run's commits of many files,
// write far more pages (the full index of /usr/lib/python3.11 took 3.66 and
// 3.72 s before, 3.53 and 3.38 s after; BM_BulkWrite1MEdgesCells 8.0 and
// 6.9 s before, 7.4 and 6.4 s after).
void BM_SmallCommits(benchmark::State& state) {
  constexpr int kCommits = 2000;
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = bench_path() + ".small";
    remove_store_files(path);
    auto db = datalog::Database::open(path);
    (void)(*db)->run_script(kNodeSchema);
    (void)(*db)->run_script(kEdgeSchema);
    state.ResumeTiming();
    // No transaction is opened around the two imports, so each commits by itself. The edge names
    // node i + 1 before that node is written, and the last one names a node that never is.
    for (int i = 0; i < kCommits; ++i) {
      (void)(*db)->import_rows("code_node", {"id", "name", "node_type", "file_path"},
                               {{Value(node_id(i)), Value("fn"), Value("FUNCTION"), Value("src/a.rs")}});
      (void)(*db)->import_rows("code_edge", {"source", "target", "relation"},
                               {{Value(node_id(i)), Value(node_id(i + 1)), Value("CALLS")}});
    }
    state.PauseTiming();
    db->reset();
    remove_store_files(path);
    state.ResumeTiming();
  }
  // Two imports in each of 2,000 rounds make 4,000 commits an iteration.
  state.counters["commits"] = 2 * kCommits;
}
BENCHMARK(BM_SmallCommits)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
