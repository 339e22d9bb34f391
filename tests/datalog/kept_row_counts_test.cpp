// A relation's count kept by triggers must equal what counting its rows
// gives after every kind of write (put over an existing key and a new one,
// update, partial import, removals by script and import, a batch naming
// one key twice, a scope committed and one rolled back); a bulk load, or
// the table made again, stops it being read until it is kept again, and
// the count stays right meanwhile.
#include <gtest/gtest.h>

#include <string>

#include "datalog/database.h"
#include "small_graph_tables.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;
using datalog::Value;
using datalog_testing::kSmallEdgeTable;
using datalog_testing::kSmallNodeTable;
using datalog_testing::run;

std::int64_t counted(Database& db, const std::string& script) {
  auto rows = db.run_script(script);
  EXPECT_TRUE(rows) << script;
  return rows && !rows->rows.empty() ? rows->rows.front().front().as_int() : -1;
}

void expect_counts(Database& db, bool kept, const std::string& step) {
  for (const char* relation : {"code_node", "code_edge"}) {
    auto is_kept = db.row_count_kept(relation);
    ASSERT_TRUE(is_kept) << step;
    EXPECT_EQ(*is_kept, kept) << step << " " << relation;
  }
  auto nodes = db.row_count("code_node");
  auto edges = db.row_count("code_edge");
  ASSERT_TRUE(nodes && edges) << step;
  EXPECT_EQ(*nodes, counted(db, "?[count(id)] := *code_node{id}")) << step;
  EXPECT_EQ(*edges, counted(db, "?[count(source)] := *code_edge{source, target, relation}")) << step;
}

void put_node(Database& db, const std::string& id, const std::string& name) {
  ASSERT_TRUE(db.import_rows("code_node", {"id", "name"}, {{Value(id), Value(name)}}));
}

class KeptRowCounts : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Database::open((dir_.path() / "graph.datalog").string());
    ASSERT_TRUE(opened);
    db_ = std::move(*opened);
    run(*db_, kSmallEdgeTable);
    run(*db_, kSmallNodeTable);
    for (int i = 0; i < 4; ++i) put_node(*db_, "n" + std::to_string(i), "f" + std::to_string(i));
    run(*db_, "?[source, target, relation] <- [['n0', 'n1', 'CALLS'], ['n1', 'n2', 'CALLS']] "
              ":put code_edge {source, target, relation}");
    expect_counts(*db_, false, "before they are kept");
    ASSERT_TRUE(db_->keep_row_counts({"code_node", "code_edge"}));
    expect_counts(*db_, true, "kept");
  }

  testing_support::TempDir dir_;
  std::unique_ptr<Database> db_;
};

TEST_F(KeptRowCounts, EqualACountOfTheRowsAfterEveryWrite) {
  Database& db = *db_;
  // Puts over existing keys (by script and by import) change no count.
  run(db, "?[id, name] <- [['n0', 'again'], ['n1', 'again']] :put code_node {id => name}");
  put_node(db, "n2", "renamed");
  run(db, "?[source, target, relation, call_line] <- [['n0', 'n1', 'CALLS', 7]] "
          ":put code_edge {source, target, relation => call_line}");
  expect_counts(db, true, "put over existing rows");
  // New keys, one of them twice in one batch, and one existing beside them.
  ASSERT_TRUE(db.import_rows("code_node", {"id", "name"},
                             {{Value("n7"), Value("a")}, {Value("n7"), Value("b")}, {Value("n3"), Value("c")},
                              {Value("n8"), Value("d")}}));
  run(db, "?[id, name] <- [['n9', 'x'], ['n9', 'x']] :put code_node {id => name}");
  expect_counts(db, true, "new rows");
  // Updates and a partial import touch no key.
  run(db, "?[id, file_path] <- [['n7', './a.c']] :update code_node {id => file_path}");
  ASSERT_TRUE(db.import_rows("~code_edge", {"source", "target", "relation", "call_line"},
                             {{Value("n1"), Value("n2"), Value("CALLS"), Value(3)}}));
  expect_counts(db, true, "updated");
  // Removals by script and by import, and of a key no row has.
  run(db, "?[id] <- [['n9'], ['absent']] :rm code_node {id}");
  ASSERT_TRUE(db.import_rows("-code_node", {"id"}, {{Value("n8")}, {Value("never")}}));
  ASSERT_TRUE(db.import_rows("-code_edge", {"source", "target", "relation"},
                             {{Value("n0"), Value("n1"), Value("CALLS")}}));
  expect_counts(db, true, "removed");
  // A scope's writes count once committed; a rolled back one's not at all.
  {
    auto scope = db.begin_transaction();
    ASSERT_TRUE(scope);
    put_node(db, "s1", "in scope");
    expect_counts(db, true, "in the scope");
    ASSERT_TRUE(scope->commit());
  }
  {
    auto scope = db.begin_transaction();
    ASSERT_TRUE(scope);
    put_node(db, "s2", "rolled back");
    run(db, "?[id] <- [['n0']] :rm code_node {id}");
  }
  expect_counts(db, true, "rolled back");
}

TEST_F(KeptRowCounts, StopWithABulkLoadOrTheTableMadeAgainAndStayRight) {
  Database& db = *db_;
  {
    auto scope = db.begin_transaction();
    ASSERT_TRUE(scope);
    ASSERT_TRUE(db.begin_bulk_load({"code_node", "code_edge"}));
    put_node(db, "b1", "loaded");
    ASSERT_TRUE(scope->commit());
  }
  ASSERT_TRUE(db.end_bulk_load());
  expect_counts(db, false, "after a bulk load");
  ASSERT_TRUE(db.keep_row_counts({"code_node", "code_edge"}));
  put_node(db, "b2", "after");
  expect_counts(db, true, "kept again");

  run(db, "::remove code_node");
  run(db, kSmallNodeTable);
  put_node(db, "m1", "made again");
  auto nodes_kept = db.row_count_kept("code_node");
  ASSERT_TRUE(nodes_kept);
  EXPECT_FALSE(*nodes_kept);
  auto nodes = db.row_count("code_node");
  ASSERT_TRUE(nodes);
  EXPECT_EQ(*nodes, 1);
  ASSERT_TRUE(db.keep_row_counts({"code_node"}));
  put_node(db, "m2", "made again");
  expect_counts(db, true, "both kept once more");
}

}  // namespace
