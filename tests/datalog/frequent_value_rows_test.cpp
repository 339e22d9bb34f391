// The copy of the frequent values' rows joined with their sources' rows
// must equal what a join of the two tables gives, after every kind of
// write to either table (by script, by import, inside a scope, a source
// that comes after its edge or goes before it); a store without the copy,
// one whose bulk load dropped it, and one whose triggers went with a
// table say so, for the caller to read the ordinary way.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "datalog/database.h"
#include "datalog/write_read_ahead.h"
#include "small_graph_tables.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;
using datalog::Row;
using datalog::Value;
using datalog_testing::kSmallEdgeTable;
using datalog_testing::run;

constexpr const char* kCreateNode =
    ":create code_node {id: String => name: String, node_type: String, file_path: String, start_line: Int default 0, "
    "end_line: Int default 0, signature: String default ''}";

const std::vector<std::string> kAsked = {"hot", "o'hot", "warm", "absent"};

// The CALLS rows of the listed targets joined with their sources' nodes,
// as the tables hold them, in the copy's order and column order.
std::vector<Row> joined_from_tables(Database& db) {
  auto nodes = db.run_script("?[id, name, node_type, file_path, start_line, end_line] := "
                             "*code_node{id, name, node_type, file_path, start_line, end_line}");
  EXPECT_TRUE(nodes);
  std::map<std::string, Row> by_id;
  if (nodes)
    for (const Row& row : nodes->rows) by_id[row[0].as_string()] = row;
  std::vector<Row> out;
  for (const char* target : {"hot", "o'hot"}) {
    auto edges = db.run_script("?[source, target, relation, call_line] := *code_edge{source, target, relation, call_line}, "
                               "target = $t, relation = 'CALLS'",
                               {{"t", Value(target)}});
    EXPECT_TRUE(edges);
    if (!edges) continue;
    for (Row row : edges->rows) {
      auto node = by_id.find(row[0].as_string());
      for (std::size_t c = 1; c < 6; ++c) row.push_back(node == by_id.end() ? Value() : node->second[c]);
      out.push_back(std::move(row));
    }
  }
  return out;
}

void expect_copy_equals_the_tables(Database& db, const std::string& step) {
  auto found = db.rows_joined_to_frequent_values("code_edge", kAsked);
  ASSERT_TRUE(found) << step << ": " << found.error().message();
  ASSERT_TRUE(found->has_value()) << step;
  EXPECT_EQ((*found)->rows, joined_from_tables(db)) << step;
  EXPECT_EQ((*found)->unlisted, (std::vector<std::string>{"warm", "absent"})) << step;
}

void expect_no_copy(Database& db, const std::string& step) {
  auto found = db.rows_joined_to_frequent_values("code_edge", kAsked);
  ASSERT_TRUE(found) << step << ": " << found.error().message();
  EXPECT_FALSE(found->has_value()) << step;
}

void put_edge(Database& db, const std::string& source, const std::string& target, const std::string& relation,
              std::int64_t line) {
  ASSERT_TRUE(db.import_rows("code_edge", {"source", "target", "relation", "call_line"},
                             {{Value(source), Value(target), Value(relation), Value(line)}}));
}

void put_node(Database& db, const std::string& id, const std::string& name, const std::string& file, std::int64_t line) {
  ASSERT_TRUE(db.import_rows("code_node", {"id", "name", "node_type", "file_path", "start_line", "end_line"},
                             {{Value(id), Value(name), Value("FUNCTION"), Value(file), Value(line), Value(line + 5)}}));
}

class FrequentValueRows : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Database::open((dir_.path() / "graph.datalog").string());
    ASSERT_TRUE(opened);
    db_ = std::move(*opened);
    run(*db_, kSmallEdgeTable);
    run(*db_, kCreateNode);
    // Three callers each of "hot" and "o'hot" (a quote in a listed value),
    // two of "warm"; a type use counts for nothing; "s2" has no node yet.
    for (int i = 0; i < 3; ++i) {
      const std::string source = "s" + std::to_string(i);
      if (i != 2) put_node(*db_, source, "caller" + std::to_string(i), "./f" + std::to_string(i) + ".c", 10 * i);
      put_edge(*db_, source, "hot", "CALLS", 10 + i);
      put_edge(*db_, source, "o'hot", "CALLS", 20 + i);
    }
    put_edge(*db_, "s0", "warm", "CALLS", 5);
    put_edge(*db_, "s1", "warm", "CALLS", 6);
    put_edge(*db_, "t0", "hot", "USES_TYPE", 1);
    auto listed = db_->build_frequent_value_index("code_edge", 3);
    ASSERT_TRUE(listed) << listed.error().message();
    ASSERT_EQ(*listed, 2u);
  }

  testing_support::TempDir dir_;
  std::unique_ptr<Database> db_;
};

TEST_F(FrequentValueRows, EqualTheJoinOfTheTablesAfterEveryWrite) {
  Database& db = *db_;
  expect_copy_equals_the_tables(db, "built");

  // Edges: a moved call line by put, by update and by a partial import; a
  // removal by script and by import; a new caller; a type use of a listed
  // value; a call of an unlisted one.
  run(db, "?[source, target, relation, call_line] <- [['s0', 'hot', 'CALLS', 99]] "
          ":put code_edge {source, target, relation => call_line}");
  run(db, "?[source, target, relation, call_line] <- [['s1', 'o\\'hot', 'CALLS', 7]] "
          ":update code_edge {source, target, relation => call_line}");
  ASSERT_TRUE(db.import_rows("~code_edge", {"source", "target", "relation", "call_line"},
                             {{Value("s1"), Value("hot"), Value("CALLS"), Value(42)}}));
  run(db, "?[source, target, relation] <- [['s2', 'hot', 'CALLS']] :rm code_edge {source, target, relation}");
  ASSERT_TRUE(db.import_rows("-code_edge", {"source", "target", "relation"},
                             {{Value("s0"), Value("o'hot"), Value("CALLS")}}));
  put_edge(db, "s9", "hot", "CALLS", 3);
  put_edge(db, "t1", "hot", "USES_TYPE", 2);
  put_edge(db, "s9", "warm", "CALLS", 4);
  expect_copy_equals_the_tables(db, "edges written");

  // Nodes: the source missing so far comes, one moves and is renamed by
  // put, one by update, one changes only a column the copy does not keep,
  // one goes by script and one by import.
  put_node(db, "s2", "late", "./late.c", 1);
  put_node(db, "s9", "nine", "./nine.c", 9);
  put_node(db, "s0", "renamed", "./moved.c", 77);
  run(db, "?[id, start_line] <- [['s1', 31]] :update code_node {id => start_line}");
  run(db, "?[id, signature] <- [['s9', 'void nine(void)']] :update code_node {id => signature}");
  expect_copy_equals_the_tables(db, "nodes written");
  run(db, "?[id] <- [['s2']] :rm code_node {id}");
  ASSERT_TRUE(db.import_rows("-code_node", {"id"}, {{Value("s9")}}));
  expect_copy_equals_the_tables(db, "nodes removed");

  // Inside this thread's scope the writer reads its own rows; a rollback
  // leaves the copy as the tables are.
  {
    auto scope = db.begin_transaction();
    ASSERT_TRUE(scope);
    put_edge(db, "s8", "hot", "CALLS", 4);
    put_node(db, "s8", "eight", "./eight.c", 8);
    expect_copy_equals_the_tables(db, "in the scope");
    ASSERT_TRUE(scope->commit());
  }
  {
    auto scope = db.begin_transaction();
    ASSERT_TRUE(scope);
    put_node(db, "s8", "gone", "./gone.c", 1);
    put_edge(db, "s7", "o'hot", "CALLS", 4);
  }
  expect_copy_equals_the_tables(db, "rolled back");
}

TEST_F(FrequentValueRows, GoWithABulkLoadOrAnyTriggerAndComeBackWhenBuilt) {
  Database& db = *db_;
  // A bulk load of the nodes alone drops the copy too: its triggers would
  // keep it up row by row.
  {
    auto scope = db.begin_transaction();
    ASSERT_TRUE(scope);
    ASSERT_TRUE(db.begin_bulk_load({"code_node"}));
    ASSERT_TRUE(scope->commit());
  }
  expect_no_copy(db, "bulk load of the nodes");
  ASSERT_TRUE(db.end_bulk_load());
  ASSERT_TRUE(db.build_frequent_value_index("code_edge", 3));
  expect_copy_equals_the_tables(db, "built again");

  // The node table made again (its triggers gone with the old one): the
  // copy is no longer kept, so it is not read.
  run(db, "::remove code_node");
  run(db, kCreateNode);
  put_node(db, "s0", "again", "./again.c", 3);
  expect_no_copy(db, "nodes made again");
  ASSERT_TRUE(db.build_frequent_value_index("code_edge", 3));
  expect_copy_equals_the_tables(db, "built over the new nodes");

  // No value held by enough rows: no copy.
  ASSERT_TRUE(db.build_frequent_value_index("code_edge", 100));
  expect_no_copy(db, "nothing listed");
}

// A rewrite of some sources' rows has the pages it meets in the copy and
// in the index of frequent values looked up first: the copy's rows of the
// sources in the range through its index on them, then, for each listed
// target among them, the copy's and the index's entries of its first and
// last source there (one source alone: once). Every lookup fits the
// store's trees, the index's under its own condition (a quoted value in
// it), and the write waiting on them is told when they are in; one that
// stops waiting has the lookups not yet begun dropped.
TEST_F(FrequentValueRows, ARewritesPagesInThemAreLookedUpFirst) {
  Database& db = *db_;
  auto batch = std::make_shared<datalog::LookupBatch>();
  // s0 and s1 call both listed targets; s2 is out of the range.
  db.read_ahead_frequent_rows_joined("code_edge", "code_node", "s0", "s1\x01", 8, batch);
  EXPECT_TRUE(batch->wait(std::chrono::seconds(30), {}));
  auto counts = db.read_ahead_counts();
  EXPECT_EQ(counts.run, 1u + 2 * (2 + 2)) << "the range, then both trees at the first and last source of each target";
  EXPECT_EQ(counts.failed, 0u);
  // One source; one target at most.
  auto one = std::make_shared<datalog::LookupBatch>();
  db.read_ahead_frequent_rows_joined("code_edge", "code_node", "s2", "s2\x01", 1, one);
  EXPECT_TRUE(one->wait(std::chrono::seconds(30), {}));
  EXPECT_EQ(db.read_ahead_counts().run, counts.run + 1 + 2);
  EXPECT_EQ(db.read_ahead_counts().failed, 0u);
  // Asked to stop at once, the wait says the pages may not be in.
  auto stopped = std::make_shared<datalog::LookupBatch>();
  stopped->add(1);
  EXPECT_FALSE(stopped->wait(std::chrono::seconds(30), [] { return true; }));
  EXPECT_TRUE(stopped->cancelled());
  EXPECT_FALSE(std::make_shared<datalog::LookupBatch>()->cancelled());
  EXPECT_TRUE(std::make_shared<datalog::LookupBatch>()->wait(std::chrono::milliseconds(0), [] { return true; }))
      << "nothing to wait for";
  expect_copy_equals_the_tables(db, "after the lookups");
}

}  // namespace
