// The "includes" counter must move with every write of the rows it
// watches (IMPORTS edges, import nodes, file nodes), by any path, a
// program that registers none of the engine's functions included, and
// stay put for the others; without its triggers (a bulk load, a store made
// before them) it says nothing, and it moves when they come back. The
// "header_includes" counter moves with a C header's file node and its
// includes alone: a .c file's, or an import node, leave it put.
#include <gtest/gtest.h>

#include <sqlite3.h>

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

std::optional<std::int64_t> count(Database& db, const char* counter = "includes") {
  auto counted = db.change_count(counter);
  EXPECT_TRUE(counted);
  return counted ? *counted : std::nullopt;
}

TEST(ChangeCounts, MoveWithEveryWriteOfTheWatchedRowsAndOnlyThen) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "graph.datalog").string();
  auto opened = Database::open(path);
  ASSERT_TRUE(opened);
  Database& db = **opened;
  run(db, kSmallEdgeTable);
  run(db, kSmallNodeTable);
  EXPECT_FALSE(count(db)) << "a store made before the counter";
  ASSERT_TRUE(db.ensure_qualified_name_indexes());
  auto last = count(db);
  auto last_of_headers = count(db, "header_includes");
  ASSERT_TRUE(last && last_of_headers);

  struct Step {
    const char* what;
    std::string script;
    bool moves;
    bool moves_headers;
  };
  const Step steps[] = {
      {"a function node", "?[id, name] <- [['f1', 'main']] :put code_node {id => name}", false, false},
      {"a call edge", "?[source, target, relation] <- [['f1', 'g', 'CALLS']] :put code_edge {source, target, relation}",
       false, false},
      {"a header's file node", "?[id, name] <- [['a_h_file_a_h', './a.h']] :put code_node {id => name}", true, true},
      {"an import node", "?[id, name] <- [['import_1', 'linux/types.h']] :put code_node {id => name}", true, false},
      {"a header's include",
       "?[source, target, relation] <- [['a_h_file_a_h', 'import_1', 'IMPORTS']] :put code_edge {source, target, relation}",
       true, true},
      {"an include's line", "?[source, target, relation, call_line] <- [['a_h_file_a_h', 'import_1', 'IMPORTS', 4]] "
                            ":update code_edge {source, target, relation => call_line}",
       false, false},
      {"an import renamed", "?[id, name] <- [['import_1', 'linux/list.h']] :update code_node {id => name}", true, false},
      {"an import's path", "?[id, file_path] <- [['import_1', './a.h']] :update code_node {id => file_path}", false,
       false},
      {"a .c file's node", "?[id, name] <- [['b_c_file_b_c', './b.c']] :put code_node {id => name}", true, false},
      {"a .c file's include",
       "?[source, target, relation] <- [['b_c_file_b_c', 'import_1', 'IMPORTS']] :put code_edge {source, target, relation}",
       true, false},
      {"a header's include removed",
       "?[source, target, relation] <- [['a_h_file_a_h', 'import_1', 'IMPORTS']] :rm code_edge {source, target, relation}",
       true, true},
      {"a header's file node removed", "?[id] <- [['a_h_file_a_h']] :rm code_node {id}", true, true},
      {"a function removed", "?[id] <- [['f1']] :rm code_node {id}", false, false},
  };
  for (const Step& step : steps) {
    run(db, step.script);
    auto now = count(db);
    ASSERT_TRUE(now) << step.what;
    if (step.moves) {
      EXPECT_GT(*now, *last) << step.what;
    }
    else EXPECT_EQ(*now, *last) << step.what;
    last = now;
    auto headers_now = count(db, "header_includes");
    ASSERT_TRUE(headers_now) << step.what;
    if (step.moves_headers) {
      EXPECT_GT(*headers_now, *last_of_headers) << step.what;
    } else {
      EXPECT_EQ(*headers_now, *last_of_headers) << step.what;
    }
    last_of_headers = headers_now;
  }

  // A program that knows none of the engine's functions moves it too.
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "INSERT INTO \"r:code_edge\" VALUES ('file2', 'import_9', 'IMPORTS', 0)", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(plain);
  auto after_plain = count(db);
  ASSERT_TRUE(after_plain);
  EXPECT_GT(*after_plain, *last);

  // A bulk load drops the triggers; its end brings them back, moved.
  {
    auto scope = db.begin_transaction();
    ASSERT_TRUE(scope);
    ASSERT_TRUE(db.begin_bulk_load({"code_node", "code_edge"}));
    EXPECT_FALSE(count(db)) << "during a bulk load";
    ASSERT_TRUE(scope->commit());
  }
  ASSERT_TRUE(db.end_bulk_load());
  auto after_load = count(db);
  ASSERT_TRUE(after_load);
  EXPECT_GT(*after_load, *after_plain);
}

// A store that kept the "includes" counter before the other came gets the
// missing triggers at its next open, and keeps counting the first.
TEST(ChangeCounts, AStoreKeepingOneCounterGetsTheOtherAtItsNextOpen) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "graph.datalog").string();
  {
    auto opened = Database::open(path);
    ASSERT_TRUE(opened);
    run(**opened, kSmallEdgeTable);
    run(**opened, kSmallNodeTable);
    ASSERT_TRUE((*opened)->ensure_qualified_name_indexes());
  }
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  for (const char* table : {"code_node", "code_edge"})
    for (const char* event : {"insert", "delete", "update"}) {
      const std::string drop =
          std::string("DROP TRIGGER IF EXISTS \"_dl_change_count:header_includes:") + table + ":" + event + "\"";
      ASSERT_EQ(sqlite3_exec(plain, drop.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
  sqlite3_close(plain);

  auto opened = Database::open(path);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(count(**opened, "header_includes")) << "its triggers were dropped";
  EXPECT_TRUE(count(**opened));
  ASSERT_TRUE((*opened)->ensure_qualified_name_indexes());
  EXPECT_TRUE(count(**opened, "header_includes"));
  EXPECT_TRUE(count(**opened));
}

}  // namespace
