// The rows read through the index of frequent values must be exactly the
// table's rows of each value it lists, after every kind of write, and a
// value it does not list must be handed back for the ordinary read; a
// store without the index, or one whose bulk load dropped it, says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datalog/database.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;
using datalog::Row;
using datalog::Value;

constexpr const char* kCreateEdge =
    ":create code_edge {source: String, target: String, relation: String => call_line: Int default 0}";

// The CALLS rows of `target` as the table holds them, in the index's
// column order (keys, then the call line).
std::vector<Row> table_rows(Database& db, const std::string& target) {
  auto rows = db.run_script("?[source, target, relation, call_line] := *code_edge{source, target, relation, call_line}, "
                            "target = $t, relation = 'CALLS'",
                            {{"t", Value(target)}});
  EXPECT_TRUE(rows);
  return rows ? rows->rows : std::vector<Row>{};
}

void expect_index_equals_the_table(Database& db, const std::string& step) {
  auto found = db.rows_of_frequent_values("code_edge", {"hot", "o'hot", "warm", "absent"});
  ASSERT_TRUE(found) << found.error().message();
  ASSERT_TRUE(found->has_value()) << step;
  std::vector<Row> rows = (*found)->rows;
  std::sort(rows.begin(), rows.end());
  std::vector<Row> expected = table_rows(db, "hot");
  for (Row& row : table_rows(db, "o'hot")) expected.push_back(row);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rows, expected) << step;
  EXPECT_EQ((*found)->unlisted, (std::vector<std::string>{"warm", "absent"})) << step;
}

void put_edge(Database& db, const std::string& source, const std::string& target, const std::string& relation,
              std::int64_t line) {
  ASSERT_TRUE(db.import_rows("code_edge", {"source", "target", "relation", "call_line"},
                             {{Value(source), Value(target), Value(relation), Value(line)}}));
}

TEST(FrequentValues, RowsThroughTheIndexEqualTheTableAfterEveryWrite) {
  testing_support::TempDir dir;
  auto opened = Database::open((dir.path() / "graph.datalog").string());
  ASSERT_TRUE(opened);
  Database& db = **opened;
  ASSERT_TRUE(db.run_script(kCreateEdge));
  auto missing = db.rows_of_frequent_values("code_edge", {"hot"});
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());

  // Three callers each of "hot" and "o'hot" (a quote in a listed value),
  // two of "warm"; type uses of "hot" and "warm" count for nothing.
  for (int i = 0; i < 3; ++i) {
    put_edge(db, "s" + std::to_string(i), "hot", "CALLS", 10 + i);
    put_edge(db, "s" + std::to_string(i), "o'hot", "CALLS", 20 + i);
  }
  put_edge(db, "s0", "warm", "CALLS", 5);
  put_edge(db, "s1", "warm", "CALLS", 6);
  put_edge(db, "t0", "hot", "USES_TYPE", 1);
  put_edge(db, "t0", "warm", "USES_TYPE", 1);
  auto listed = db.build_frequent_value_index("code_edge", 3);
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_EQ(*listed, 2u);
  expect_index_equals_the_table(db, "built");

  // A moved call line by put and by update, a removal by script and by
  // import, a new caller, a type use of a listed value.
  ASSERT_TRUE(db.run_script("?[source, target, relation, call_line] <- [['s0', 'hot', 'CALLS', 99]] "
                            ":put code_edge {source, target, relation => call_line}"));
  ASSERT_TRUE(db.run_script("?[source, target, relation, call_line] <- [['s1', 'o\\'hot', 'CALLS', 7]] "
                            ":update code_edge {source, target, relation => call_line}"));
  ASSERT_TRUE(db.run_script("?[source, target, relation] <- [['s2', 'hot', 'CALLS']] :rm code_edge {source, target, relation}"));
  ASSERT_TRUE(db.import_rows("-code_edge", {"source", "target", "relation"},
                             {{Value("s0"), Value("o'hot"), Value("CALLS")}}));
  put_edge(db, "s9", "hot", "CALLS", 3);
  put_edge(db, "t1", "hot", "USES_TYPE", 2);
  expect_index_equals_the_table(db, "written");

  // Inside this thread's scope the writer reads, its own rows included.
  {
    auto scope = db.begin_transaction();
    ASSERT_TRUE(scope);
    put_edge(db, "s8", "hot", "CALLS", 4);
    expect_index_equals_the_table(db, "in the scope");
    ASSERT_TRUE(scope->commit());
  }
  expect_index_equals_the_table(db, "committed");

  // Built again, it lists what holds now ("warm" has no third caller).
  put_edge(db, "s3", "warm", "CALLS", 8);
  listed = db.build_frequent_value_index("code_edge", 4);
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, 1u);
  auto found = db.rows_of_frequent_values("code_edge", {"o'hot", "hot"});
  ASSERT_TRUE(found && found->has_value());
  EXPECT_EQ((*found)->unlisted, (std::vector<std::string>{"o'hot"}));
  EXPECT_EQ((*found)->rows.size(), table_rows(db, "hot").size());

  // A bulk load drops it; nothing lists a value no longer held by enough rows.
  {
    auto scope = db.begin_transaction();
    ASSERT_TRUE(scope);
    ASSERT_TRUE(db.begin_bulk_load({"code_edge"}));
    ASSERT_TRUE(scope->commit());
  }
  missing = db.rows_of_frequent_values("code_edge", {"hot"});
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
  ASSERT_TRUE(db.end_bulk_load());
  listed = db.build_frequent_value_index("code_edge", 100);
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, 0u);
  missing = db.rows_of_frequent_values("code_edge", {"hot"});
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
}

}  // namespace
