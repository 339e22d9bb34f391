// Database::scan_text_columns: every row once, in key order, with the texts
// of the asked columns (none for other cells); on a file it reads one
// committed snapshot on a reader, so a writer holding its transaction open
// neither blocks it nor shows it uncommitted rows; inside this thread's
// scope it sees the scope's rows.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "datalog/database.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;

using Scanned = std::vector<std::vector<std::optional<std::string>>>;

base::Result<Scanned> scan(Database& db, const std::string& relation, const std::vector<std::string>& columns) {
  Scanned rows;
  auto status = db.scan_text_columns(relation, columns, [&](Database::ScannedTexts cells) {
    auto& row = rows.emplace_back();
    for (const auto& cell : cells) row.push_back(cell ? std::optional<std::string>(*cell) : std::nullopt);
  });
  if (!status) return std::unexpected(status.error());
  return rows;
}

std::unique_ptr<Database> open_with_rows(const std::string& path) {
  auto db = Database::open(path);
  EXPECT_TRUE(db);
  EXPECT_TRUE((*db)->run_script(":create item {id: String => name: Any, n: Int default 0}"));
  // Written out of key order, with a name that is not a text.
  EXPECT_TRUE((*db)->run_script(
      "?[id, name, n] <- [[\"b\", \"bee\", 2], [\"a\", \"ay\", 1], [\"c\", 3, 3]] :put item {id => name, n}"));
  return std::move(*db);
}

TEST(TextColumnScan, HandsOutTextsInKeyOrder) {
  for (bool in_memory : {true, false}) {
    SCOPED_TRACE(in_memory ? "in memory" : "on a file");
    testing_support::TempDir dir;
    auto db = open_with_rows(in_memory ? "mem" : (dir.path() / "g.datalog").string());
    auto rows = scan(*db, "item", {"id", "name", "n"});
    ASSERT_TRUE(rows) << rows.error().message();
    EXPECT_EQ(*rows, (Scanned{{"a", "ay", std::nullopt}, {"b", "bee", std::nullopt}, {"c", std::nullopt, std::nullopt}}));
    EXPECT_EQ(scan(*db, "item", {"name"})->size(), 3u) << "a column may stand alone";
  }
}

TEST(TextColumnScan, RefusesWhatIsNotThere) {
  auto db = open_with_rows("mem");
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"no_such", {"id"}}, {"item", {"id", "missing"}}, {"item", {}}};
  for (const auto& [relation, columns] : cases) {
    auto rows = scan(*db, relation, columns);
    EXPECT_FALSE(rows) << relation;
  }
}

TEST(TextColumnScan, ReadsTheCommittedRowsBesideAnOpenWrite) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "g.datalog").string();
  auto db = open_with_rows(path);
  // Another connection holds the write lock with a row not yet committed.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO \"r:item\" VALUES ('d', 'dee', 4)", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  auto rows = scan(*db, "item", {"id"});
  ASSERT_TRUE(rows) << rows.error().message();
  EXPECT_EQ(rows->size(), 3u);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

TEST(TextColumnScan, SeesTheRowsOfThisThreadsOpenScope) {
  testing_support::TempDir dir;
  auto db = open_with_rows((dir.path() / "g.datalog").string());
  auto scope = db->begin_transaction();
  ASSERT_TRUE(scope);
  ASSERT_TRUE(db->run_script("?[id, name, n] <- [[\"d\", \"dee\", 4]] :put item {id => name, n}"));
  auto rows = scan(*db, "item", {"id"});
  ASSERT_TRUE(rows) << rows.error().message();
  EXPECT_EQ(rows->size(), 4u);
  scope->rollback();
  EXPECT_EQ(scan(*db, "item", {"id"})->size(), 3u);
}

}  // namespace
