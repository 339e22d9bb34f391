// The lookup of names ending with "::" and a name through the index on
// their last part must find exactly the rows a pass over every name finds,
// after every kind of write, including writes by a program that registers
// none of the engine's functions (an older version of it); a store without
// the index says so and gets it once.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datalog/database.h"
#include "small_graph_tables.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;
using datalog::Row;
using datalog::Value;
using datalog_testing::kSmallNodeTable;

// Names whose last "::" is near, far from or mixed with single colons, and
// texts beyond the index key's 64 characters on either side.
const std::vector<std::string>& names() {
  static const std::vector<std::string> all = {
      "Worker::run", "a::b::run", "run", "::run", "Worker::", "A:::run", "A:B::run", "A::B:run", "b::run",
      "ns::Ünï::Ωmega", std::string(100, 'L') + "::run", "P::" + std::string(70, 'q'), "R::" + std::string(70, 'q'),
      "S::x" + std::string(70, 'q'), ":", "::", ":::", "Worker::run::run",
  };
  return all;
}

const std::vector<std::string>& asked() {
  static const std::vector<std::string> all = {
      "run", "b::run", "a::b::run", "Ωmega", "Ünï::Ωmega", std::string(70, 'q'), std::string(69, 'q'), "", ":run",
      "B:run", "qq", "x" + std::string(70, 'q'), "missing",
  };
  return all;
}

std::vector<std::string> scanned(Database& db, const std::string& name) {
  auto rows = db.run_script("?[id, name] := *code_node{id, name}");
  EXPECT_TRUE(rows);
  std::vector<std::string> ids;
  for (const Row& row : rows->rows)
    if (row[1].as_string().ends_with("::" + name)) ids.push_back(row[0].as_string());
  return ids;
}

void expect_lookups_equal_the_scan(Database& db, const std::string& step) {
  for (const std::string& name : asked()) {
    auto keys = db.keys_qualifying("code_node", "name", name);
    ASSERT_TRUE(keys) << keys.error().message();
    ASSERT_TRUE(keys->has_value()) << step;
    EXPECT_EQ(**keys, scanned(db, name)) << step << ": " << name;
  }
}

void put_names(Database& db) {
  for (std::size_t i = 0; i < names().size(); ++i)
    ASSERT_TRUE(db.import_rows("code_node", {"id", "name"}, {{Value("n" + std::to_string(i)), Value(names()[i])}}));
}

TEST(QualifiedNames, LookupsEqualAPassOverEveryNameAfterEveryWrite) {
  testing_support::TempDir dir;
  auto opened = Database::open((dir.path() / "graph.datalog").string());
  ASSERT_TRUE(opened);
  Database& db = **opened;
  ASSERT_TRUE(db.run_script(kSmallNodeTable));
  put_names(db);
  expect_lookups_equal_the_scan(db, "written");

  // A put that renames, a script removal, an import removal, an update of
  // the name alone, and a new row.
  ASSERT_TRUE(db.run_script("?[id, name] <- [['n0', 'Other::step']] :put code_node {id => name}"));
  ASSERT_TRUE(db.run_script("?[id] <- [['n1']] :rm code_node {id}"));
  ASSERT_TRUE(db.import_rows("-code_node", {"id"}, {{Value("n3")}}));
  ASSERT_TRUE(db.import_rows("~code_node", {"id", "name"}, {{Value("n2"), Value("Moved::run")}}));
  ASSERT_TRUE(db.import_rows("code_node", {"id", "name"}, {{Value("z"), Value("c::b::run")}}));
  expect_lookups_equal_the_scan(db, "rewritten");

  // A bulk load keeps the index up, as it holds few rows.
  {
    auto scope = db.begin_transaction();
    ASSERT_TRUE(scope);
    ASSERT_TRUE(db.begin_bulk_load({"code_node"}));
    ASSERT_TRUE(db.import_rows("code_node", {"id", "name"}, {{Value("y"), Value("Loaded::run")}}));
    ASSERT_TRUE(scope->commit());
  }
  ASSERT_TRUE(db.end_bulk_load());
  expect_lookups_equal_the_scan(db, "loaded");

  auto none = db.keys_qualifying("code_node", "file_path", "run");
  EXPECT_FALSE(none);
  EXPECT_FALSE(db.keys_qualifying("no_such_relation", "name", "run"));
}

TEST(QualifiedNames, AStoreWithoutTheIndexSaysSoUntilItIsBuilt) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "graph.datalog").string();
  {
    auto db = Database::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->run_script(kSmallNodeTable));
    put_names(**db);
  }
  // What an older version made, and writes made by a program that knows
  // none of the engine's functions, with and without the index.
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "INSERT INTO \"r:code_node\" VALUES ('p1', 'Plain::run', '')", nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "DROP INDEX \"q:code_node:name\"", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "INSERT INTO \"r:code_node\" VALUES ('p2', 'Old::run', '')", nullptr, nullptr, nullptr),
            SQLITE_OK);

  auto db = Database::open(path);
  ASSERT_TRUE(db);
  auto before = (*db)->keys_qualifying("code_node", "name", "run");
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->has_value());
  ASSERT_TRUE((*db)->ensure_qualified_name_indexes());
  expect_lookups_equal_the_scan(**db, "built");
  ASSERT_EQ(sqlite3_exec(plain, "UPDATE \"r:code_node\" SET name = 'New::run' WHERE id = 'p2'", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(plain);
  expect_lookups_equal_the_scan(**db, "written by another program");
  // Built once: a second call finds it.
  ASSERT_TRUE((*db)->ensure_qualified_name_indexes());
}

}  // namespace
