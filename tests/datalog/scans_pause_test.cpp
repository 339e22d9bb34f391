// Whole-relation scans of a thread holding a pause hook call it every few
// hundred rows, on every thread a scan in pieces hands a piece to, and a
// pause there (a hook that waits) leaves the rows as they are; scans of
// other threads, or after the scope, never call it.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "datalog/database.h"
#include "datalog/scans_pause.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;
using datalog::Value;

constexpr int kRows = 40000;

class ScansPauseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Database::open((dir.path() / "graph.db").string());
    ASSERT_TRUE(opened);
    db = std::move(*opened);
    ASSERT_TRUE(db->run_script(":create item {id: String => note: Int}"));
    std::vector<datalog::Row> rows;
    for (int i = 0; i < kRows; ++i) rows.push_back({Value("k" + std::to_string(100000 + i)), Value(std::int64_t{i})});
    ASSERT_TRUE(db->import_rows("item", {"id", "note"}, rows));
  }

  std::vector<std::int64_t> whole_scan() {
    std::vector<std::int64_t> notes;
    EXPECT_TRUE(db->scan_columns("item", {"note"}, [&](Database::ScannedCells cells) {
      notes.push_back(cells[0].value.as_int());
    }));
    return notes;
  }

  testing_support::TempDir dir;
  std::unique_ptr<Database> db;
  std::mutex mutex;
  std::map<std::thread::id, int> pauses;  // by the thread that paused
};

TEST_F(ScansPauseTest, EveryThreadScanningAPieceCallsTheHookAndTheRowsStayWhole) {
  const datalog::ScanPause pause = [&] {
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // a real pause, midway in a piece
    std::lock_guard lock(mutex);
    ++pauses[std::this_thread::get_id()];
  };
  const std::vector<std::int64_t> whole = whole_scan();
  std::deque<std::vector<std::int64_t>> pieces;
  std::map<std::thread::id, std::size_t> rows_of;  // by the thread that scanned them
  std::vector<std::size_t> order;
  {
    const datalog::ScansPause pausing(&pause);
    auto scanned = db->scan_columns_in_pieces("item", {"note"}, 4, [&](std::size_t number) -> Database::PieceRows {
      std::lock_guard lock(mutex);
      if (pieces.size() <= number) pieces.resize(number + 1);
      std::vector<std::int64_t>* rows = &pieces[number];
      std::size_t* count = &rows_of[std::this_thread::get_id()];
      return [rows, count](Database::ScannedCells cells) {
        rows->push_back(cells[0].value.as_int());
        ++*count;
      };
    });
    ASSERT_TRUE(scanned) << scanned.error().message();
    order = *scanned;
  }
  std::vector<std::int64_t> joined;
  for (std::size_t number : order) joined.insert(joined.end(), pieces[number].begin(), pieces[number].end());
  EXPECT_EQ(joined, whole);
  EXPECT_GT(pieces.size(), 1u);
  for (const auto& [thread, rows] : rows_of)
    if (rows >= datalog::ScanPausePoint::kRowsBetweenPauses) {
      EXPECT_GT(pauses[thread], 0) << rows << " rows";
    }
  // Every few hundred rows of each thread, however its pieces were cut.
  int all = 0;
  for (const auto& [thread, count] : pauses) all += count;
  EXPECT_GE(all, kRows / static_cast<int>(datalog::ScanPausePoint::kRowsBetweenPauses) - 4);
}

TEST_F(ScansPauseTest, OnlyTheScansOfTheThreadHoldingTheScopeCallIt) {
  int calls = 0;
  const datalog::ScanPause pause = [&] { ++calls; };
  {
    const datalog::ScansPause pausing(&pause);
    std::thread other([&] { EXPECT_EQ(whole_scan().size(), static_cast<std::size_t>(kRows)); });
    other.join();
    EXPECT_EQ(calls, 0) << "another thread's scan";
    EXPECT_EQ(whole_scan().size(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(calls, kRows / static_cast<int>(datalog::ScanPausePoint::kRowsBetweenPauses));
    calls = 0;
    std::size_t texts = 0;
    ASSERT_TRUE(db->scan_text_columns("item", {"id"}, [&](Database::ScannedTexts) { ++texts; }));
    EXPECT_EQ(texts, static_cast<std::size_t>(kRows));
    EXPECT_GT(calls, 0) << "a scan of texts";
    // An empty hook installs nothing: the outer one stays.
    const datalog::ScanPause empty;
    const datalog::ScansPause inner(&empty);
    EXPECT_EQ(datalog::current_scan_pause(), &pause);
  }
  calls = 0;
  whole_scan();
  EXPECT_EQ(calls, 0) << "after the scope";
  EXPECT_EQ(datalog::current_scan_pause(), nullptr);
}

}  // namespace
