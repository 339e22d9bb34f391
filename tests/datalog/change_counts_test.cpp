// The "includes" counter must move with every write of the rows it
// watches (IMPORTS edges, import nodes, file nodes), by any path, a
// program that registers none of the engine's functions included, and
// stay put for the others; without its triggers (a bulk load, a store made
// before them) it says nothing, and it moves when they come back.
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

std::optional<std::int64_t> count(Database& db) {
  auto counted = db.change_count("includes");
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
  ASSERT_TRUE(last);

  struct Step {
    const char* what;
    std::string script;
    bool moves;
  };
  const Step steps[] = {
      {"a function node", "?[id, name] <- [['f1', 'main']] :put code_node {id => name}", false},
      {"a call edge", "?[source, target, relation] <- [['f1', 'g', 'CALLS']] :put code_edge {source, target, relation}",
       false},
      {"a file node", "?[id, name] <- [['file1', './a.h']] :put code_node {id => name}", true},
      {"an import node", "?[id, name] <- [['import_1', 'linux/types.h']] :put code_node {id => name}", true},
      {"an include", "?[source, target, relation] <- [['file1', 'import_1', 'IMPORTS']] :put code_edge {source, target, relation}",
       true},
      {"an include's line", "?[source, target, relation, call_line] <- [['file1', 'import_1', 'IMPORTS', 4]] "
                            ":update code_edge {source, target, relation => call_line}",
       false},
      {"an import renamed", "?[id, name] <- [['import_1', 'linux/list.h']] :update code_node {id => name}", true},
      {"an import's path", "?[id, file_path] <- [['import_1', './a.h']] :update code_node {id => file_path}", false},
      {"an include removed", "?[source, target, relation] <- [['file1', 'import_1', 'IMPORTS']] :rm code_edge {source, target, relation}",
       true},
      {"a file node removed", "?[id] <- [['file1']] :rm code_node {id}", true},
      {"a function removed", "?[id] <- [['f1']] :rm code_node {id}", false},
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

}  // namespace
