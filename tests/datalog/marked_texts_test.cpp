// The lookup of recorded calls whose evidence follows a field route, through
// the index of marked texts, must find exactly the callers a pass over every
// row finds, after every kind of write (a program that registers none of the
// engine's functions included); a store without the index says so and gets
// it once.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include "datalog/database.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;
using datalog::Row;
using datalog::Value;

const std::string kMark = "\x1f\x1e";
constexpr const char* kCallSites =
    ":create code_call_site {source: String, callee: String, evidence: String default '' => name: String}";

std::vector<std::string> scanned(Database& db) {
  auto rows = db.run_script("?[source, evidence] := *code_call_site{source, evidence}");
  EXPECT_TRUE(rows);
  std::set<std::string> sources;
  for (const Row& row : rows->rows)
    if (row[1].as_string().find(kMark) != std::string::npos) sources.insert(row[0].as_string());
  return {sources.begin(), sources.end()};
}

void expect_lookup_equals_the_scan(Database& db, const std::string& step) {
  auto keys = db.keys_marked("code_call_site", "evidence", kMark);
  ASSERT_TRUE(keys) << keys.error().message();
  ASSERT_TRUE(keys->has_value()) << step;
  EXPECT_EQ(**keys, scanned(db)) << step;
}

void put_calls(Database& db) {
  // The mark at the start, the middle and the end, one of its two
  // characters alone, a caller with two marked calls and one with none.
  const std::vector<std::vector<std::string>> rows = {
      {"a", "f", kMark + "x"},     {"b", "f", "e1\x1f" + kMark + "\x1f"}, {"c", "g", "y" + kMark},
      {"d", "g", "e1\x1f\x1f"},    {"e", "g", "\x1e\x1f"},                {"f", "h", ""},
      {"a", "h", "z" + kMark + "q"},
  };
  for (const auto& row : rows)
    ASSERT_TRUE(db.import_rows("code_call_site", {"source", "callee", "evidence", "name"},
                               {{Value(row[0]), Value(row[1]), Value(row[2]), Value(row[1])}}));
}

TEST(MarkedTexts, LookupEqualsAPassOverEveryRowAfterEveryWrite) {
  testing_support::TempDir dir;
  auto opened = Database::open((dir.path() / "graph.datalog").string());
  ASSERT_TRUE(opened);
  Database& db = **opened;
  ASSERT_TRUE(db.run_script(kCallSites));
  put_calls(db);
  expect_lookup_equals_the_scan(db, "written");
  EXPECT_EQ(scanned(db), (std::vector<std::string>{"a", "b", "c"}));

  // A script removal, an import removal, an update that drops the mark,
  // and one that brings it.
  ASSERT_TRUE(db.run_script("?[source, callee, evidence] <- [['c', 'g', 'y\x1f\x1e']] :rm code_call_site {source, "
                            "callee, evidence}"));
  ASSERT_TRUE(db.import_rows("-code_call_site", {"source", "callee", "evidence"},
                             {{Value("a"), Value("f"), Value(kMark + "x")}}));
  ASSERT_TRUE(db.import_rows("code_call_site", {"source", "callee", "evidence", "name"},
                             {{Value("g"), Value("k"), Value("w" + kMark), Value("k")}}));
  expect_lookup_equals_the_scan(db, "rewritten");

  // A bulk load keeps the index up, as it holds few rows.
  {
    auto scope = db.begin_transaction();
    ASSERT_TRUE(scope);
    ASSERT_TRUE(db.begin_bulk_load({"code_call_site"}));
    ASSERT_TRUE(db.import_rows("code_call_site", {"source", "callee", "evidence", "name"},
                               {{Value("h"), Value("k"), Value(kMark), Value("k")}}));
    ASSERT_TRUE(scope->commit());
  }
  ASSERT_TRUE(db.end_bulk_load());
  expect_lookup_equals_the_scan(db, "loaded");

  EXPECT_FALSE(db.keys_marked("code_call_site", "callee", kMark));
  EXPECT_FALSE(db.keys_marked("code_call_site", "evidence", "::"));
  EXPECT_FALSE(db.keys_marked("no_such_relation", "evidence", kMark));
}

TEST(MarkedTexts, AStoreWithoutTheIndexSaysSoUntilItIsBuilt) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "graph.datalog").string();
  {
    auto db = Database::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->run_script(kCallSites));
    put_calls(**db);
  }
  // What an older version made, and writes made by a program that knows
  // none of the engine's functions, with and without the index.
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "DROP INDEX \"m:code_call_site:evidence\"", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "INSERT INTO \"r:code_call_site\" VALUES ('p', 'f', 'u' || char(31, 30), 'f')", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);

  auto db = Database::open(path);
  ASSERT_TRUE(db);
  auto before = (*db)->keys_marked("code_call_site", "evidence", kMark);
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->has_value());
  ASSERT_TRUE((*db)->ensure_qualified_name_indexes());
  expect_lookup_equals_the_scan(**db, "built");
  ASSERT_EQ(sqlite3_exec(plain, "INSERT INTO \"r:code_call_site\" VALUES ('q', 'f', char(31, 30), 'f')", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "DELETE FROM \"r:code_call_site\" WHERE source = 'b'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(plain);
  expect_lookup_equals_the_scan(**db, "written by another program");
  EXPECT_EQ(scanned(**db), (std::vector<std::string>{"a", "c", "p", "q"}));
}

}  // namespace
