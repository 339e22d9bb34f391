// Opening a store file: folders, the open lock, the relations and the
// schema version, the migration of older stores, and two processes opening
// one file at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <tuple>

#include "graph_fixture.h"
#include "store/datalog_store.h"
#include "store/value_decoding.h"
#include "support/temp_dir.h"

namespace datalog_store {
namespace {

using store_testing::node;

std::vector<std::string> relation_names(DatalogStore& store) {
  auto result = store.run_script("::relations", datalog::Mode::ReadOnly);
  EXPECT_TRUE(result) << result.error().message();
  std::vector<std::string> names;
  for (const auto& row : result->rows) names.push_back(row[0].as_string());
  return names;
}

std::int64_t stored_version(DatalogStore& store) {
  auto result = store.run_script("?[value] := *cg_meta{key, value}, key = 'schema_version'", datalog::Mode::ReadOnly);
  if (!result || result->rows.empty()) return -1;
  return first_cell_i64(*result);
}

const std::vector<std::string> all_relations = {
    "biography", "cg_meta", "cg_pattern_def", "cg_pattern_edge", "cg_pattern_instance",
    "cg_signal", "code_call_site", "code_edge", "code_link_due", "code_node", "code_node_share", "doc_chunk",
    "doc_meta", "embedding", "insight", "insight_link", "knowledge", "memory_embedding"};

TEST(OpenStore, NewFileInAMissingFolderGetsEveryRelationAndVersion) {
  testing_support::TempDir dir;
  auto path = dir.path() / "cache" / "proj" / "graph.datalog";
  testing::internal::CaptureStderr();
  auto store = DatalogStore::open_migrating(path);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(store) << store.error().message();
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "cache" / "proj" / "graph.openlock"));
  EXPECT_EQ(relation_names(*store), all_relations);
  EXPECT_EQ(stored_version(*store), 6);
}

// A store put straight into a folder shared on purpose (sticky and open to
// all, as `/tmp` is; the suite runs as root, which owns `/tmp`) leaves the
// folder as it was: narrowing it locked every other user out of `/tmp`.
// A folder of the user's own is still narrowed, and the store file is
// the user's only either way.
TEST(OpenStore, AStickySharedFolderIsLeftOpenAndTheStoreIsStillPrivate) {
  testing_support::TempDir dir;
  for (const auto& [name, mode, kept] : {std::tuple{"shared", 01777, 01777}, std::tuple{"own", 0755, 0700}}) {
    const auto folder = dir.path() / name;
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    {
      auto store = DatalogStore::open_migrating(folder / "graph.datalog");
      ASSERT_TRUE(store) << store.error().message();
    }
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, static_cast<unsigned>(kept)) << name;
    ASSERT_EQ(::stat((folder / "graph.datalog").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << name;
  }
}

// The page size a file on disk was made with, read by a plain SQLite open.
int page_size_of(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  int size = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
      size = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return size;
}

// New files get large pages (the bulk load's B-trees are shallower); a
// file made before with SQLite's default keeps its pages and its rows.
TEST(OpenStore, NewFilesGetLargePagesAndOlderFilesKeepTheirOwn) {
  testing_support::TempDir dir;
  const auto fresh = dir.path() / "fresh.datalog";
  {
    auto store = DatalogStore::open_migrating(fresh);
    ASSERT_TRUE(store) << store.error().message();
  }
  EXPECT_EQ(page_size_of(fresh), 16384);

  const auto older = dir.path() / "older.datalog";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(older.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA page_size=4096; CREATE TABLE t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  {
    auto store = DatalogStore::open_migrating(older);
    ASSERT_TRUE(store) << store.error().message();
    ASSERT_TRUE(store->put_nodes({node("n1", "f", "FUNCTION", "./a.py")}));
  }
  EXPECT_EQ(page_size_of(older), 4096);
  auto store = DatalogStore::open(older);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->counts()->nodes, 1);
}

TEST(OpenStore, RelationLayoutsAreTheSharedOnes) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  auto columns = store->run_script("::columns code_edge", datalog::Mode::ReadOnly);
  ASSERT_TRUE(columns) << columns.error().message();
  std::vector<std::string> described;
  for (const auto& row : columns->rows)
    described.push_back(row[0].as_string() + (std::get<bool>(row[1].data) ? "*" : "") + ":" + row[3].as_string());
  EXPECT_EQ(described, (std::vector<std::string>{"source*:String", "target*:String", "relation*:String",
                                                  "target_name:String", "call_line:Int", "tier:String",
                                                  "confidence:Float", "extractor:String", "later_lines:String"}));
  auto biography = store->run_script("::columns biography", datalog::Mode::ReadOnly);
  ASSERT_TRUE(biography);
  EXPECT_EQ(biography->rows.size(), 7u);
  EXPECT_TRUE(std::get<bool>(biography->rows[1][1].data));   // level is a key column
  EXPECT_FALSE(std::get<bool>(biography->rows[2][1].data));  // bio_text is not
}

TEST(OpenStore, LockPathReplacesOrAddsTheExtension) {
  EXPECT_EQ(open_lock_path("/a/graph.datalog"), "/a/graph.openlock");
  EXPECT_EQ(open_lock_path("/a/graph"), "/a/graph.openlock");
}

TEST(OpenStore, PlainOpenOfAFreshFileWritesTheVersionSoMigrationKeepsTheGraph) {
  testing_support::TempDir dir;
  auto path = dir.path() / "graph.datalog";
  {
    auto store = DatalogStore::open(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(relation_names(*store), all_relations);
    EXPECT_EQ(stored_version(*store), 6);
    ASSERT_TRUE(store->put_nodes({node("n1", "f", "FUNCTION", "./a.py")}));
  }
  testing::internal::CaptureStderr();
  auto store = DatalogStore::open_migrating(path);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->counts()->nodes, 1);
}

TEST(OpenStore, PlainOpenOfAnExistingStoreCreatesNothing) {
  testing_support::TempDir dir;
  auto path = dir.path() / "graph.datalog";
  {
    auto store = DatalogStore::open_migrating(path);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->execute("::remove knowledge"));
    ASSERT_TRUE(store->execute("{?[key, value] <- [['schema_version', 4]] :put cg_meta {key => value}}"));
  }
  auto store = DatalogStore::open(path);
  ASSERT_TRUE(store);
  auto names = relation_names(*store);
  EXPECT_EQ(std::count(names.begin(), names.end(), "knowledge"), 0);
  EXPECT_EQ(stored_version(*store), 4);
}

TEST(OpenStore, MigrationFromAnOlderVersionRebuildsOnlyTheCodeGraph) {
  for (int old_version : {0, 5}) {
    testing_support::TempDir dir;
    auto path = dir.path() / "graph.datalog";
    {
      auto store = DatalogStore::open_migrating(path);
      ASSERT_TRUE(store);
      ASSERT_TRUE(store->put_nodes({node("n1", "f", "FUNCTION", "./a.py")}));
      ASSERT_TRUE(store->execute("{?[subject, note] <- [['s', 'kept']] :put knowledge {subject => note}}"));
      if (old_version == 0) {
        ASSERT_TRUE(store->execute("{?[key] <- [['schema_version']] :rm cg_meta {key}}"));
      }
      else ASSERT_TRUE(store->execute("{?[key, value] <- [['schema_version', 5]] :put cg_meta {key => value}}"));
    }
    testing::internal::CaptureStderr();
    auto store = DatalogStore::open_migrating(path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              fmt::format("DatalogStore: schema version {} \u2192 6, re-indexing required\n", old_version));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->counts()->nodes, 0);
    EXPECT_EQ(store->run_script("?[note] := *knowledge{subject, note}", datalog::Mode::ReadOnly)->rows.size(), 1u);
    EXPECT_EQ(stored_version(*store), 6);
  }
}

TEST(OpenStore, CurrentVersionKeepsItsRows) {
  testing_support::TempDir dir;
  auto path = dir.path() / "graph.datalog";
  ASSERT_TRUE(DatalogStore::open_migrating(path)->put_nodes({node("n1", "f", "FUNCTION", "./a.py")}));
  auto store = DatalogStore::open_migrating(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->counts()->nodes, 1);
}

// An older build stored the blocks' and variables' lines counted from one:
// the first opening lowers them by one, once, plain openings and migrating
// ones alike; a function's row is never touched, and a snapshot read (which
// writes nothing) refuses the store until then.
TEST(OpenStore, AnOlderStoresBlockAndVariableLinesBecomeRowsOnce) {
  for (bool migrating : {false, true}) {
    SCOPED_TRACE(migrating ? "migrating" : "plain");
    testing_support::TempDir dir;
    auto path = dir.path() / "graph.datalog";
    {
      auto store = DatalogStore::open_migrating(path);
      ASSERT_TRUE(store);
      ASSERT_TRUE(store->put_nodes({node("./a.py::f", "f", "FUNCTION", "./a.py", 2, 9),
                                    node("dfvar:./a.py::f:x", "x", "variable", "./a.py", 5, 5),
                                    node("cfgblk:./a.py::f:0", "return", "block", "./a.py", 9, 9)}));
      ASSERT_TRUE(store->execute(fmt::format("{{?[key] <- [['{}']] :rm cg_meta {{key}}}}", kFlowRowsKey)));
    }
    EXPECT_FALSE(DatalogStore::open_read_snapshot(path));
    auto lines = [](DatalogStore& store) {
      auto rows = store.run_script("?[id, s, e] := *code_node{id, start_line: s, end_line: e}", datalog::Mode::ReadOnly);
      EXPECT_TRUE(rows);
      std::vector<std::string> out;
      for (const auto& row : rows->rows)
        out.push_back(fmt::format("{} {}-{}", row[0].as_string(), value_as_i64(row[1]).value_or(-1),
                                  value_as_i64(row[2]).value_or(-1)));
      return out;
    };
    const std::vector<std::string> rows = {"./a.py::f 2-9", "cfgblk:./a.py::f:0 8-8", "dfvar:./a.py::f:x 4-4"};
    {
      auto store = migrating ? DatalogStore::open_migrating(path) : DatalogStore::open(path);
      ASSERT_TRUE(store);
      EXPECT_EQ(lines(*store), rows);
    }
    auto again = DatalogStore::open_migrating(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(lines(*again), rows);
    EXPECT_TRUE(DatalogStore::open_read_snapshot(path));
  }
}

// A store with one node whose recorded calls an older build laid out:
// keyed by caller and callee, with `columns` after the line, holding the
// rows `put` writes; the graph marked as recorded.
void write_older_call_sites(const std::filesystem::path& path, const std::string& columns, const std::string& put) {
  auto store = DatalogStore::open_migrating(path);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->put_nodes({node("n1", "f", "FUNCTION", "./a.py")}));
  ASSERT_TRUE(store->execute("::remove code_call_site"));
  ASSERT_TRUE(store->execute(
      ":create code_call_site {source: String, callee: String => name: String, call_line: Int default 0, " + columns +
      "}"));
  ASSERT_TRUE(store->execute(put));
  ASSERT_TRUE(store->set_links_recorded());
}

// Recorded calls of a build that kept no evidence with them: the rows go,
// the graph stays, and the graph no longer counts as recorded, so the next
// index run writes every file again.
TEST(OpenStore, RecordedCallsWithoutEvidenceAreDroppedAndTheGraphIndexedAgain) {
  testing_support::TempDir dir;
  auto path = dir.path() / "graph.datalog";
  ASSERT_NO_FATAL_FAILURE(write_older_call_sites(
      path, "super_base: String default ''",
      "{?[source, callee, name, call_line, super_base] <- [['n1', 'g', 'g', 3, '']] "
      ":put code_call_site {source, callee => name, call_line, super_base}}"));
  for (bool migrating : {false, true}) {
    SCOPED_TRACE(migrating ? "migrating open" : "plain open");
    auto store = migrating ? DatalogStore::open_migrating(path) : DatalogStore::open(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->counts()->nodes, 1);
    EXPECT_FALSE(*store->links_recorded());
    auto rows = store->run_script("?[source, evidence] := *code_call_site{source, evidence}", datalog::Mode::ReadOnly);
    ASSERT_TRUE(rows) << rows.error().message();
    EXPECT_TRUE(rows->rows.empty());
  }
}

// Recorded calls keyed by caller and callee text alone (an older build):
// the key widens to what each call says of its target, every row kept and
// the graph still counting as recorded; two calls of one name in one
// caller with different evidence then keep a row each.
TEST(OpenStore, RecordedCallsKeyedByCallerAndCalleeAreKeyedByTheirEvidenceKeepingEveryRow) {
  testing_support::TempDir dir;
  auto path = dir.path() / "graph.datalog";
  ASSERT_NO_FATAL_FAILURE(write_older_call_sites(
      path, "super_base: String default '', evidence: String default ''",
      "{?[source, callee, name, call_line, super_base, evidence] <- [['n1', 'v.Len', 'len', 3, '', 'e1'], "
      "['n1', 'g', 'g', 4, '', '']] :put code_call_site {source, callee => name, call_line, super_base, evidence}}"));
  const std::string read =
      "?[source, callee, evidence, call_line] := *code_call_site{source, callee, evidence, call_line}";
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening == 0 ? "first opening" : "second opening");
    auto store = DatalogStore::open_migrating(path);
    ASSERT_TRUE(store);
    EXPECT_TRUE(*store->links_recorded());
    auto rows = store->run_script(read, datalog::Mode::ReadOnly);
    ASSERT_TRUE(rows) << rows.error().message();
    EXPECT_EQ(rows->rows, (std::vector<datalog::Row>{{"n1", "g", "", std::int64_t{4}},
                                                     {"n1", "v.Len", "e1", std::int64_t{3}}}));
  }
  auto store = DatalogStore::open_migrating(path);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->execute(
      "{?[source, callee, super_base, evidence, name, call_line] <- [['n1', 'v.Len', '', 'e2', 'len', 5]] "
      ":put code_call_site {source, callee, super_base, evidence => name, call_line}}"));
  auto rows = store->run_script(read, datalog::Mode::ReadOnly);
  ASSERT_TRUE(rows) << rows.error().message();
  EXPECT_EQ(rows->rows.size(), 3u) << "a second evidence of one callee is a row of its own";
}

// A store an older build wrote keeps one line per call edge and per
// recorded call, in relations without the column of later lines: it opens
// (plainly too) and answers, each old row reading as its one line, and
// the graph does not say it holds every call line until a run has written
// every file again. A file written now keeps all its lines.
TEST(OpenStore, CallEdgesOfAnOlderStoreReadAsTheirOneLineAndGainTheLaterOnes) {
  testing_support::TempDir dir;
  auto path = dir.path() / "graph.datalog";
  {
    auto store = DatalogStore::open_migrating(path);
    ASSERT_TRUE(store);
    for (const char* layout :
         {":create code_edge {source: String, target: String, relation: String => target_name: String default '', "
          "call_line: Int default 0, tier: String default 'certain', confidence: Float default 1.0, extractor: "
          "String default ''}",
          ":create code_call_site {source: String, callee: String, super_base: String default '', evidence: String "
          "default '' => name: String, call_line: Int default 0}"}) {
      const std::string relation = std::string(layout).substr(8, std::string(layout).find(' ', 8) - 8);
      ASSERT_TRUE(store->execute("::remove " + relation));
      ASSERT_TRUE(store->execute(layout));
    }
    ASSERT_TRUE(store->put_nodes({node("f", "f", "FUNCTION", "./a.py", 0, 9), node("g", "g", "FUNCTION", "./b.py")}));
    ASSERT_TRUE(store->execute("{?[source, target, relation, call_line] <- [['f', 'g', 'CALLS', 2]] :put code_edge "
                               "{source, target, relation => call_line}}"));
    ASSERT_TRUE(store->execute("{?[source, callee, super_base, evidence, name, call_line] <- [['f', 'h', '', '', 'h', "
                               "3]] :put code_call_site {source, callee, super_base, evidence => name, call_line}}"));
    ASSERT_TRUE(store->execute("{?[key] <- [['call_lines_recorded']] :rm cg_meta {key}}"));
  }
  for (bool migrating : {false, true}) {
    SCOPED_TRACE(migrating ? "migrating open" : "plain open");
    auto store = migrating ? DatalogStore::open_migrating(path) : DatalogStore::open(path);
    ASSERT_TRUE(store);
    auto callers = store->callers_with_sites("g");
    ASSERT_TRUE(callers) << callers.error().message();
    ASSERT_EQ(callers->size(), 1u);
    EXPECT_EQ(callers->front().call_line, 2);
    auto edges = store->call_edges();
    ASSERT_TRUE(edges);
    EXPECT_EQ(*edges, (std::vector<CallEdge>{{"f", "g", 2, ""}}));
    auto sites = store->run_script("?[source, call_line, later_lines] := *code_call_site{source, call_line, later_lines}",
                                   datalog::Mode::ReadOnly);
    ASSERT_TRUE(sites) << sites.error().message();
    EXPECT_EQ(sites->rows, (std::vector<datalog::Row>{{"f", std::int64_t{3}, ""}}));
    EXPECT_FALSE(*store->every_call_line_recorded());
  }
  auto store = DatalogStore::open_migrating(path);
  ASSERT_TRUE(store);
  graph::FileGraph file;
  file.file_path = "./a.py";
  file.nodes = {node("f", "f", "FUNCTION", "./a.py", 0, 9)};
  parser::CodeEdge later = store_testing::edge("f", "g", parser::EdgeRelation::Calls, 2);
  later.later_lines = {5, 8};
  file.edges = {later};
  ASSERT_TRUE(store->replace_file_graph(file));
  auto callers = store->callers_with_sites("g");
  ASSERT_TRUE(callers);
  std::vector<std::int64_t> lines;
  for (const auto& site : *callers) lines.push_back(site.call_line);
  EXPECT_EQ(lines, (std::vector<std::int64_t>{2, 5, 8}));
  ASSERT_TRUE(store->set_links_recorded());
  EXPECT_TRUE(*store->every_call_line_recorded());
}

// The secondary indexes of a store file by name, as SQLite lists them.
std::vector<std::string> index_names(const std::filesystem::path& path, std::string_view prefix) {
  sqlite3* db = nullptr;
  std::vector<std::string> names;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'index' ORDER BY name", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      if (name.starts_with(prefix)) names.push_back(std::move(name));
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return names;
}

// A store made when the shared copies were keyed by node first is laid out
// by file on its next migrating open, keeping every copy, and a write of
// one file's copies then works on the new layout.
TEST(OpenStore, SharedCopiesOfAnOlderStoreAreLaidOutByFileKeepingEveryRow) {
  testing_support::TempDir dir;
  auto path = dir.path() / "graph.datalog";
  const std::string read_copies =
      "?[id, file_path, name, start_line] := *code_node_share{id, file_path, name, start_line}";
  std::vector<datalog::Row> before;
  {
    auto store = DatalogStore::open_migrating(path);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->execute("::remove code_node_share"));
    ASSERT_TRUE(store->execute(
        ":create code_node_share {id: String, file_path: String => name: String, node_type: String, "
        "start_line: Int default 0, end_line: Int default 0, start_col: Int default 0, end_col: Int default 0, "
        "signature: String default '', return_type: String default '', framework_role: String default ''}"));
    ASSERT_TRUE(store->execute(
        "{?[id, file_path, name, node_type, start_line] <- [['h', './b.c', 'h', 'IMPORT', 2], "
        "['h', './a.c', 'h', 'IMPORT', 1], ['k', './a.c', 'k', 'IMPORT', 3]] "
        ":put code_node_share {id, file_path => name, node_type, start_line}}"));
    auto rows = store->run_script(read_copies, datalog::Mode::ReadOnly);
    ASSERT_TRUE(rows);
    before = rows->rows;
    EXPECT_EQ(index_names(path, "i:code_node_share"), (std::vector<std::string>{"i:code_node_share:file_path"}));
  }
  {
    auto plain = DatalogStore::open(path);  // a plain open changes no layout
    ASSERT_TRUE(plain);
  }
  EXPECT_EQ(index_names(path, "i:code_node_share"), (std::vector<std::string>{"i:code_node_share:file_path"}));
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening == 0 ? "first migrating open" : "second");
    auto store = DatalogStore::open_migrating(path);
    ASSERT_TRUE(store);
    auto columns = store->run_script("::columns code_node_share", datalog::Mode::ReadOnly);
    ASSERT_TRUE(columns);
    ASSERT_GE(columns->rows.size(), 3u);
    EXPECT_EQ(columns->rows[0][0].as_string(), "file_path");
    EXPECT_EQ(columns->rows[1][0].as_string(), "id");
    EXPECT_TRUE(std::get<bool>(columns->rows[1][1].data));
    EXPECT_FALSE(std::get<bool>(columns->rows[2][1].data));
    auto rows = store->run_script(read_copies, datalog::Mode::ReadOnly);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->rows, before);
    EXPECT_EQ(index_names(path, "i:code_node_share"), (std::vector<std::string>{"i:code_node_share:id"}));
  }
  auto store = DatalogStore::open_migrating(path);
  ASSERT_TRUE(store);
  auto by_id = store->run_script("?[file_path] := *code_node_share{id, file_path}, id = 'h'", datalog::Mode::ReadOnly);
  ASSERT_TRUE(by_id);
  EXPECT_EQ(by_id->rows.size(), 2u);
}

TEST(OpenStore, ALockPathTakenByAFolderStillOpens) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir.path() / "graph.openlock");
  auto store = DatalogStore::open_migrating(dir.path() / "graph.datalog");
  ASSERT_TRUE(store) << store.error().message();
  EXPECT_TRUE(store->put_nodes({node("n1", "f", "FUNCTION", "./a.py")}));
}

TEST(OpenStore, PathThatIsNotUtf8FailsBeforeTouchingFiles) {
  testing_support::TempDir dir;
  auto path = dir.path() / "sub" / "gr\xff.datalog";
  auto store = DatalogStore::open(path);
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().message(), "Invalid datalog db path");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "sub"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "sub"));
}

// A file cut short or overwritten by something else is refused with its
// path and the way to go on, and is left as it was.
TEST(OpenStore, ADamagedFileIsNamedWithTheWayOnAndKept) {
  testing_support::TempDir dir;
  const auto path = dir.path() / "store" / "graph.datalog";
  {
    auto store = DatalogStore::open_migrating(path);
    ASSERT_TRUE(store) << store.error().message();
    ASSERT_TRUE(store->put_nodes({node("n1", "main", "Function", "a.py")}));
  }
  for (const std::string damage : {"cut", "overwritten"}) {
    SCOPED_TRACE(damage);
    if (damage == "cut") std::filesystem::resize_file(path, std::filesystem::file_size(path) / 4);
    else dir.write("store/graph.datalog", std::string(300, 'x'));
    const auto before = std::filesystem::file_size(path);
    auto store = DatalogStore::open(path);
    ASSERT_FALSE(store);
    const std::string message = store.error().message();
    EXPECT_NE(message.find("Failed to open datalog db " + path.string() + ": "), std::string::npos) << message;
    EXPECT_NE(message.find("The graph store is damaged. Move its folder aside (mv " + path.parent_path().string()),
              std::string::npos)
        << message;
    EXPECT_EQ(std::filesystem::file_size(path), before);
  }
}

TEST(OpenStore, FolderThatCannotBeCreatedFails) {
  testing_support::TempDir dir;
  dir.write("file", "x");
  EXPECT_FALSE(DatalogStore::open(dir.path() / "file" / "graph.datalog"));
}

// A child process opens the store while this process holds the open lock:
// it must wait for the lock, then open and write.
TEST(OpenStore, SecondProcessWaitsForTheOpenLockThenWorks) {
  testing_support::TempDir dir;
  auto path = dir.path() / "graph.datalog";
  ASSERT_TRUE(DatalogStore::open_migrating(path));
  int lock_fd = ::open(open_lock_path(path).c_str(), O_WRONLY);
  ASSERT_GE(lock_fd, 0);
  ASSERT_EQ(::flock(lock_fd, LOCK_EX), 0);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(lock_fd);  // the inherited descriptor shares this process's lock
    auto store = DatalogStore::open(path);
    bool ok = store && store->put_nodes({node("child", "f", "FUNCTION", "./c.py")});
    ::_exit(ok ? 0 : 1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the child did not wait for the lock";
  ::close(lock_fd);  // releases the lock
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  auto store = DatalogStore::open(path);
  ASSERT_TRUE(store);
  auto nodes = store->all_nodes();
  ASSERT_TRUE(nodes);
  ASSERT_EQ(nodes->size(), 1u);
  EXPECT_EQ(nodes->front().id, "child");
}


// Servers of a new project started together each open its new store at
// once: every one of them finds the graph's relations there, and none
// takes away a graph another one wrote. Four processes open each of a
// series of new stores together, write a node and read the graph back.
TEST(OpenStore, ProcessesOpeningANewStoreTogetherAllFindItsGraph) {
  testing_support::TempDir dir;
  constexpr int kStores = 30;
  constexpr int kProcesses = 4;
  int failed = 0;
  for (int round = 0; round < kStores; ++round) {
    const auto path = dir.path() / std::to_string(round) / "graph.datalog";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::vector<pid_t> children;
    for (int index = 0; index < kProcesses; ++index) {
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(ready[1]);
        char go;
        (void)!::read(ready[0], &go, 1);  // all start at once
        auto store = DatalogStore::open_migrating(path);
        const std::string id = "n" + std::to_string(index);
        bool ok = store && store->put_nodes({node(id, "f", "FUNCTION", "./a.py")});
        auto nodes = ok ? store->all_nodes() : decltype(store->all_nodes()){};
        ok = ok && nodes && std::any_of(nodes->begin(), nodes->end(), [&](const auto& n) { return n.id == id; });
        ::_exit(ok ? 0 : 1);
      }
      children.push_back(child);
    }
    ::close(ready[0]);
    ::close(ready[1]);  // end of file: every child goes
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    auto store = DatalogStore::open(path);
    ASSERT_TRUE(store);
    auto nodes = store->all_nodes();
    ASSERT_TRUE(nodes);
    EXPECT_EQ(nodes->size(), static_cast<size_t>(kProcesses)) << "round " << round;
  }
  EXPECT_EQ(failed, 0);
}

std::uintmax_t size_of(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// A store whose writer ended with commits in its write-ahead log (a server
// ends by _exit, often as its index ends) opens without copying them into
// the store file: the copy ends with a sync of the whole file, which waits
// for every page the index wrote and the kernel has not flushed yet, seconds
// before a restarted server's first answer on a large tree. The commits
// stay readable from the log.
TEST(OpenStore, CommitsLeftInTheLogAreReadWithoutCopyingThemIntoTheFile) {
  testing_support::TempDir dir;
  auto path = dir.path() / "graph.datalog";
  ASSERT_TRUE(DatalogStore::open_migrating(path));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto store = DatalogStore::open(path);
    std::vector<parser::CodeNode> nodes;
    for (int i = 0; i < 2000; ++i) nodes.push_back(node("n" + std::to_string(i), "f", "FUNCTION", "./a.py"));
    ::_exit(store && store->put_nodes(nodes) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::uintmax_t file_before = size_of(path);
  ASSERT_GT(size_of(path.native() + "-wal"), 0u);

  auto store = DatalogStore::open(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(size_of(path), file_before);
  auto counts = store->counts();
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->nodes, 2000);
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The store holds code and note text: the user's only, whatever the umask,
// and a store left readable by an older program is narrowed on its next
// open.
TEST(OpenStore, TheStoreAndItsFoldersAreTheUsersOnly) {
  testing_support::TempDir dir;
  const mode_t old_mask = ::umask(0);
  const auto db = dir.path() / "cache" / "projects" / "p-1234" / "graph.datalog";
  {
    auto store = DatalogStore::open(db);
    ASSERT_TRUE(store) << store.error().message();
    ASSERT_TRUE(store->put_nodes({node("n1", "f", "FUNCTION", "./a.py")}));
    for (const char* suffix : {"", "-wal", "-shm"})
      EXPECT_EQ(mode_of(db.native() + suffix), 0600u) << suffix;
    EXPECT_EQ(mode_of(open_lock_path(db)), 0600u);
    for (auto folder = db.parent_path(); folder != dir.path(); folder = folder.parent_path())
      EXPECT_EQ(mode_of(folder), 0700u) << folder;
  }
  const auto older = dir.path() / "older" / "graph.datalog";
  std::filesystem::create_directories(older.parent_path());
  ::chmod(older.parent_path().c_str(), 0755);
  ::close(::open(older.c_str(), O_WRONLY | O_CREAT, 0644));
  ::umask(old_mask);
  ASSERT_TRUE(DatalogStore::open(older));
  EXPECT_EQ(mode_of(older), 0600u);
  EXPECT_EQ(mode_of(older.parent_path()), 0700u);
}

// A folder someone else made where the store would go, open to all (a
// planted /tmp/cvn-cache-<uid>), is refused rather than written in.
TEST(OpenStore, AForeignFolderOthersMayWriteInIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to give a folder to another user";
  testing_support::TempDir dir;
  const auto folder = dir.path() / "planted";
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  ::chmod(folder.c_str(), 0777);
  auto store = DatalogStore::open(folder / "graph.datalog");
  ASSERT_FALSE(store);
  EXPECT_NE(store.error().one_line().find("belongs to another user"), std::string::npos) << store.error().one_line();
  EXPECT_FALSE(std::filesystem::exists(folder / "graph.datalog"));
}

}  // namespace
}  // namespace datalog_store
