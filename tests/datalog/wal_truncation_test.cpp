// The WAL emptied as the process leaves stays empty until it has left:
// the process's other threads go on writing meanwhile, and a write begun
// after the truncation left the start of a new WAL behind.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "datalog/database.h"
#include "datalog/wal_truncation.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

TEST(WalTruncation, TheEmptiedWalTakesNoLaterWriteAndAWriteUnderWayIsWaitedFor) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "graph.db").string();
  {
    auto db = datalog::Database::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->run_script(":create item {id: String => note: String}"));
  }
  // Another thread's connection, kept open as the server keeps its own.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(exec(other, "PRAGMA journal_mode=WAL"), SQLITE_OK);
  ASSERT_EQ(exec(other, "CREATE TABLE written(x)"), SQLITE_OK);
  // A write under way when the process begins to leave: not truncated
  // under it, and the WAL not called empty while it holds the writer.
  ASSERT_EQ(exec(other, "BEGIN IMMEDIATE"), SQLITE_OK);
  ASSERT_EQ(exec(other, "INSERT INTO written VALUES (1)"), SQLITE_OK);
  auto held = datalog::empty_wal_on_leaving(path, 100ms);
  ASSERT_TRUE(held) << held.error().message();
  EXPECT_FALSE(*held);
  ASSERT_EQ(exec(other, "COMMIT"), SQLITE_OK);
  EXPECT_GT(std::filesystem::file_size(path + "-wal"), 0u);

  auto emptied = datalog::empty_wal_on_leaving(path, 2s);
  ASSERT_TRUE(emptied) << emptied.error().message();
  EXPECT_TRUE(*emptied);
  // A write after it waits for the process to end: it must not begin the
  // WAL again.
  EXPECT_EQ(exec(other, "INSERT INTO written VALUES (2)"), SQLITE_BUSY);
  EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
  // (Reads go on.)
  EXPECT_EQ(exec(other, "SELECT count(*) FROM written"), SQLITE_OK);
  sqlite3_close(other);
}

}  // namespace
