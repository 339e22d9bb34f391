// A read snapshot: every way of reading sees the file as it stood at the
// open while another handle goes on writing it, the writer is never held
// up by it, and no write gets through it (nor ends its transaction by
// failing).
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "datalog/database.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;
using datalog::Mode;
using datalog::Value;

// Sorted before returning, so a comparison does not depend on the order in which the script yields
// its rows. A failed script is recorded as a test failure and gives an empty list.
std::vector<std::string> ids_by_script(Database& db) {
  std::vector<std::string> ids;
  auto rows = db.run_script("?[id] := *code_node{id}", {}, Mode::ReadOnly);
  EXPECT_TRUE(rows) << rows.error().message();
  if (rows)
    for (const auto& row : rows->rows) ids.push_back(row[0].as_string());
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Ids are left in the order the scan delivers them, so comparing with a sorted list also checks
// that order. A cell without text is skipped.
std::vector<std::string> ids_by_scan(Database& db) {
  std::vector<std::string> ids;
  auto scanned = db.scan_text_columns("code_node", {"id"}, [&](Database::ScannedTexts row) {
    if (row[0]) ids.emplace_back(*row[0]);
  });
  EXPECT_TRUE(scanned) << scanned.error().message();
  return ids;
}

std::vector<std::string> ids_by_pieces(Database& db) {
  // One slot for each piece, so rows of different pieces never go into the same vector. The index
  // is not checked: a piece number of 64 or more would write past the end.
  std::vector<std::vector<std::string>> pieces(64);
  auto order = db.scan_columns_in_pieces("code_node", {"id"}, 4, [&](std::size_t piece) {
    // The piece number is captured by value because the returned row callback outlives the call
    // that received it.
    return [&pieces, piece](Database::ScannedCells row) { if (row[0].text) pieces[piece].emplace_back(*row[0].text); };
  });
  EXPECT_TRUE(order) << order.error().message();
  std::vector<std::string> ids;
  // The returned order decides how the pieces are joined, not their numbers: an order of 1, 0 puts
  // the rows of piece 1 first.
  if (order)
    for (std::size_t piece : *order) ids.insert(ids.end(), pieces[piece].begin(), pieces[piece].end());
  return ids;
}

TEST(ReadSnapshot, ReadsTheOpenedStateWhileAnotherHandleWritesAndRefusesEveryWrite) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "graph.datalog").string();
  {
    // WAL mode is stored in the file, so it outlasts this raw connection. It lets a writer commit
    // while a reader still holds an older state.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }
  auto writer = Database::open(path);
  ASSERT_TRUE(writer) << writer.error().message();
  ASSERT_TRUE((*writer)->run_script("{:create code_node {id: String => name: String default ''}}\n"
                                    "{?[id, name] <- [['a', 'one'], ['b', 'two']] :put code_node {id => name}}"));
  // Taken after a and b are stored and before any later write, as the value the snapshot's own
  // stamp must keep.
  auto stamp_before = (*writer)->write_stamp({"code_node"});
  ASSERT_TRUE(stamp_before) << stamp_before.error().message();

  auto snapshot = Database::open(path, {.read_snapshot = true});
  ASSERT_TRUE(snapshot) << snapshot.error().message();
  Database& seen = **snapshot;
  EXPECT_TRUE(seen.read_snapshot());

  // The writer goes on while the snapshot is open: a put, a removal and a
  // scope of its own all commit.
  ASSERT_TRUE((*writer)->run_script("?[id, name] <- [['c', 'three']] :put code_node {id => name}"));
  // Only the key column is given: this takes out row a, which the snapshot must still show.
  ASSERT_TRUE((*writer)->import_rows("-code_node", {"id"}, {{Value(std::string("a"))}}));
  {
    auto scope = (*writer)->begin_transaction();
    ASSERT_TRUE(scope) << scope.error().message();
    ASSERT_TRUE((*writer)->run_script("?[id, name] <- [['d', 'four']] :put code_node {id => name}"));
    ASSERT_TRUE(scope->commit());
  }
  // From a and b, adding c, removing a and adding d leaves b, c, d. Without this check, writes
  // that had no effect would let the snapshot checks pass.
  EXPECT_EQ(ids_by_script(**writer), (std::vector<std::string>{"b", "c", "d"}));

  const std::vector<std::string> opened{"a", "b"};
  // Run both before and after the refused writes. A failed ASSERT in here leaves only the lambda,
  // and the test goes on.
  auto expect_opened_state = [&] {
    EXPECT_EQ(ids_by_script(seen), opened);
    EXPECT_EQ(ids_by_scan(seen), opened);
    EXPECT_EQ(ids_by_pieces(seen), opened);
    auto count = seen.row_count("code_node");
    ASSERT_TRUE(count) << count.error().message();
    EXPECT_EQ(*count, 2);
    auto stamp = seen.write_stamp({"code_node"});
    ASSERT_TRUE(stamp) << stamp.error().message();
    EXPECT_EQ(*stamp, *stamp_before);
  };
  expect_opened_state();

  auto put = seen.run_script("?[id, name] <- [['e', 'five']] :put code_node {id => name}");
  // Must stop the test if the put succeeded, since the next line reads the error.
  ASSERT_FALSE(put);
  EXPECT_NE(put.error().message().find("read-only snapshot"), std::string::npos) << put.error().message();
  auto imported = seen.import_rows("code_node", {"id", "name"}, {{Value(std::string("e")), Value(std::string("x"))}});
  ASSERT_FALSE(imported);
  EXPECT_NE(imported.error().message().find("read-only snapshot"), std::string::npos);
  auto scope = seen.begin_transaction();
  ASSERT_FALSE(scope);
  EXPECT_NE(scope.error().message().find("read-only snapshot"), std::string::npos);
  // A refused write leaves the snapshot as it was.
  expect_opened_state();

  // Another open sees the file as it is now.
  auto later = Database::open(path, {.read_snapshot = true});
  ASSERT_TRUE(later) << later.error().message();
  // The first snapshot is still open here, so two snapshots of one file show different states.
  EXPECT_EQ(ids_by_script(**later), (std::vector<std::string>{"b", "c", "d"}));
}

}  // namespace
