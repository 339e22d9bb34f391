// The texts the indexes for case give, with those asked, must hold every
// stored name that folds to a name asked or whose last part after "::"
// does (what a pass over every name finds), after every kind of write,
// including writes by a program that registers none of the engine's
// functions; a bulk load and a store made before the indexes say so until
// they are built.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/unicode_lower.h"
#include "datalog/database.h"
#include "small_graph_tables.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;
using datalog::Row;
using datalog::Value;
using datalog_testing::kSmallNodeTable;

// Capitals, qualified names near and beyond the index key's 64 characters,
// single colons, and letters whose lower case lies outside ASCII or comes
// from outside it (the Kelvin sign folds to 'k').
const std::vector<std::string>& names() {
  static const std::vector<std::string> all = {
      "run", "Run", "RUN", "kmalloc", "KMALLOC", "Worker::Run", "worker::run", "a::B::RUN", "::Run", "A:B::run",
      "A::b:Run", "\u212Aelvin", "kelvin", "Ünï::Ωmega", "ÜNÏ", "ünï", "P::" + std::string(70, 'Q'),
      std::string(100, 'L') + "::Run", "plain_lower", "Mixed_Case", ":", "::", "x::",
  };
  return all;
}

const std::vector<std::string>& asked() {
  static const std::vector<std::string> all = {
      "run", "kmalloc", "kelvin", "ünï", "ωmega", "b:run", "mixed_case", std::string(70, 'q'), "", "missing",
  };
  return all;
}

bool folds_to_one_asked(const std::string& name) {
  const std::set<std::string> wanted(asked().begin(), asked().end());
  const std::string lower = base::to_lower_unicode(name);
  if (wanted.contains(lower)) return true;
  const std::size_t at = lower.rfind("::");
  return at != std::string::npos && at > 0 && wanted.contains(lower.substr(at + 2));
}

void expect_every_match_found(Database& db, bool plain_lower_read, const std::string& step) {
  auto found = db.case_variants("code_node", "name", asked());
  ASSERT_TRUE(found) << step << ": " << found.error().message();
  ASSERT_TRUE(found->has_value()) << step;
  std::set<std::string> given(asked().begin(), asked().end());
  given.insert((*found)->begin(), (*found)->end());
  auto rows = db.run_script("?[name] := *code_node{name}");
  ASSERT_TRUE(rows);
  for (const Row& row : rows->rows) {
    const std::string& name = row[0].as_string();
    if (folds_to_one_asked(name)) {
      EXPECT_TRUE(given.contains(name)) << step << ": " << name;
    }
  }
  // A plain lower-case name that is no qualified one is never read for
  // its case: that is what the indexes are for.
  EXPECT_EQ(std::count((*found)->begin(), (*found)->end(), "plain_lower"), plain_lower_read ? 1 : 0) << step;
}

void put_names(Database& db) {
  for (std::size_t i = 0; i < names().size(); ++i)
    ASSERT_TRUE(db.import_rows("code_node", {"id", "name"}, {{Value("n" + std::to_string(i)), Value(names()[i])}}));
}

TEST(CaseVariants, HoldEveryNameAPassFoldsToOneAskedAfterEveryWrite) {
  testing_support::TempDir dir;
  auto opened = Database::open((dir.path() / "graph.datalog").string());
  ASSERT_TRUE(opened);
  Database& db = **opened;
  ASSERT_TRUE(db.run_script(kSmallNodeTable));
  put_names(db);
  expect_every_match_found(db, false, "written");

  ASSERT_TRUE(db.run_script("?[id, name] <- [['n0', 'Other::RUN']] :put code_node {id => name}"));
  ASSERT_TRUE(db.run_script("?[id] <- [['n1']] :rm code_node {id}"));
  ASSERT_TRUE(db.import_rows("-code_node", {"id"}, {{Value("n2")}}));
  ASSERT_TRUE(db.import_rows("~code_node", {"id", "name"}, {{Value("n3"), Value("KMalloc")}}));
  ASSERT_TRUE(db.import_rows("code_node", {"id", "name"}, {{Value("z"), Value("C::B::Run")}}));
  expect_every_match_found(db, false, "rewritten");

  // A bulk load drops the indexes (they would be kept row by row) and its
  // end builds them again.
  {
    auto scope = db.begin_transaction();
    ASSERT_TRUE(scope);
    ASSERT_TRUE(db.begin_bulk_load({"code_node"}));
    ASSERT_TRUE(db.import_rows("code_node", {"id", "name"}, {{Value("y"), Value("Loaded::Kelvin")}}));
    auto during = db.case_variants("code_node", "name", asked());
    ASSERT_TRUE(during);
    EXPECT_FALSE(during->has_value());
    ASSERT_TRUE(scope->commit());
  }
  ASSERT_TRUE(db.end_bulk_load());
  expect_every_match_found(db, false, "loaded");

  // A part asked with a ':' is found by its key too.
  auto qualified = db.case_variants("code_node", "name", {"b:run"});
  ASSERT_TRUE(qualified && qualified->has_value());
  EXPECT_TRUE(std::count((*qualified)->begin(), (*qualified)->end(), "A::b:Run"));

  EXPECT_FALSE(db.case_variants("code_node", "file_path", asked()));
  EXPECT_FALSE(db.case_variants("no_such_relation", "name", asked()));
}

TEST(CaseVariants, AStoreWithoutTheIndexesSaysSoUntilTheyAreBuilt) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "graph.datalog").string();
  {
    auto db = Database::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->run_script(kSmallNodeTable));
    put_names(**db);
  }
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "DROP INDEX \"lq:code_node:name\"", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "INSERT INTO \"r:code_node\" VALUES ('p1', 'Old::Run', '')", nullptr, nullptr, nullptr),
            SQLITE_OK);

  auto db = Database::open(path);
  ASSERT_TRUE(db);
  auto before = (*db)->case_variants("code_node", "name", asked());
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->has_value());
  ASSERT_TRUE((*db)->ensure_qualified_name_indexes());
  expect_every_match_found(**db, false, "built");
  ASSERT_EQ(sqlite3_exec(plain, "INSERT INTO \"r:code_node\" VALUES ('p2', 'RUN', ''), ('p3', 'Ünï::RUN', '')", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "UPDATE \"r:code_node\" SET name = 'New::RUN' WHERE id = 'p1'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(plain);
  expect_every_match_found(**db, false, "written by another program");
}

}  // namespace
