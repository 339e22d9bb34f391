// A write of a thread that holds a WritesGiveWay scope stops inside its
// statement once the scope's `stop` says so: the statement fails, the
// scope says it stopped it, and the transaction leaves nothing of itself,
// rows written before that statement included. Another thread's writes,
// and the thread's own once the scope is gone, run to their end. The
// writer looks before each page it reads too, so one row's write stops
// before a read of a page not in its cache.
#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <thread>

#include "datalog/database.h"
#include "datalog/writes_give_way.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;

class WritesGiveWayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Database::open((dir.path() / "graph.db").string());
    ASSERT_TRUE(opened);
    db = std::move(*opened);
    ASSERT_TRUE(db->run_script(":create item {id: Int => note: String}"));
  }

  // Enough rows that one import runs many thousands of steps.
  static std::vector<datalog::Row> rows_from(int first) {
    std::vector<datalog::Row> rows;
    for (int i = first; i < first + 20000; ++i) rows.push_back({datalog::Value(std::int64_t{i}), datalog::Value("n")});
    return rows;
  }

  // The store opened again: the writer's page cache is empty.
  void reopen() {
    db.reset();
    auto opened = Database::open((dir.path() / "graph.db").string());
    ASSERT_TRUE(opened);
    db = std::move(*opened);
  }

  std::int64_t stored() {
    auto read = db->run_script("?[count(id)] := *item{id}", {}, datalog::Mode::ReadOnly);
    EXPECT_TRUE(read) << read.error().message();
    return read && !read->rows.empty() ? read->rows[0][0].as_int() : -1;
  }

  testing_support::TempDir dir;
  std::unique_ptr<Database> db;
};

TEST_F(WritesGiveWayTest, AStoppedStatementRollsItsTransactionBackWhole) {
  std::atomic<int> asked = 0;
  std::atomic<bool> stop = false;
  const std::function<bool()> stop_when = [&] {
    ++asked;
    return stop.load();
  };
  {
    datalog::WritesGiveWay giving_way(&stop_when);
    auto scope = db->begin_transaction();
    ASSERT_TRUE(scope);
    ASSERT_TRUE(db->import_rows("item", {"id", "note"}, rows_from(0)));
    EXPECT_GT(asked.load(), 0) << "asked while the statement ran";
    EXPECT_FALSE(giving_way.stopped());
    stop = true;
    EXPECT_FALSE(db->import_rows("item", {"id", "note"}, rows_from(20000)));
    EXPECT_TRUE(giving_way.stopped());
  }  // (the scope rolls back as it ends)
  EXPECT_EQ(stored(), 0);

  // Neither another thread's write nor this one's after the scope stops.
  {
    datalog::WritesGiveWay giving_way(&stop_when);
    std::thread other([&] { EXPECT_TRUE(db->import_rows("item", {"id", "note"}, rows_from(0))); });
    other.join();
    EXPECT_FALSE(giving_way.stopped());
  }
  EXPECT_TRUE(db->import_rows("item", {"id", "note"}, rows_from(20000)));
  EXPECT_EQ(stored(), 40000);

  // One statement of many steps (a copy of every row) stops inside itself.
  ASSERT_TRUE(db->run_script(":create copy {id: Int => note: String}"));
  {
    stop = false;
    asked = 0;
    const std::function<bool()> stop_midway = [&] { return ++asked > 2; };
    datalog::WritesGiveWay giving_way(&stop_midway);
    auto scope = db->begin_transaction();
    ASSERT_TRUE(scope);
    EXPECT_FALSE(db->run_script("?[id, note] := *item{id, note} :put copy {id => note}"));
    EXPECT_TRUE(giving_way.stopped());
  }
  auto copied = db->run_script("?[count(id)] := *copy{id}", {}, datalog::Mode::ReadOnly);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->rows[0][0].as_int(), 0);
}

// One step of a write on a large store can be a cold page read: a write
// of 20,000 rows in one statement asks whether to stop at least every few
// rows (at one ask every thousand steps it asked some hundreds of times,
// and a write of control-flow blocks went on for 100-300 ms after an edit
// asked on the Linux tree).
TEST_F(WritesGiveWayTest, AStatementThatMayGiveWayIsAskedEveryFewRows) {
  constexpr int kRows = 20000;
  std::vector<datalog::CellRef> cells;
  for (int i = 0; i < kRows; ++i) {
    cells.push_back(datalog::CellRef::of_int(i));
    cells.push_back(datalog::CellRef::of_text("n"));
  }
  std::int64_t asked = 0;
  const std::function<bool()> never = [&] {
    ++asked;
    return false;
  };
  {
    datalog::WritesGiveWay giving_way(&never);
    auto scope = db->begin_transaction();
    ASSERT_TRUE(scope);
    ASSERT_TRUE(db->import_cells("item", {"id", "note"}, cells));
    ASSERT_TRUE(scope->commit());
  }
  EXPECT_GE(asked, kRows / 4);
  EXPECT_EQ(stored(), kRows);
}

// A write that may give way stops before its next page read, not only
// between rows: one row of a large store reads a leaf of its table and of
// each index, on a busy disk tens of ms, and the write went on through all
// of them after an edit asked. Whatever look stops it (the first page read
// of a single row, or one in the middle of many rows), the transaction
// leaves nothing of itself, a stopped scope stops every later statement,
// and the store goes on to take and keep the next write whole.
TEST_F(WritesGiveWayTest, AWriteStopsBeforeAPageReadAndLeavesNothingOfItself) {
  ASSERT_TRUE(db->import_rows("item", {"id", "note"}, rows_from(0)));
  const std::vector<datalog::Row> one_row = {{datalog::Value(std::int64_t{15000}), datalog::Value("changed")}};
  auto note_of_15000 = [&] {
    auto read = db->run_script("?[note] := *item{id: 15000, note}", {}, datalog::Mode::ReadOnly);
    return read && read->rows.size() == 1 ? read->rows[0][0].as_string() : std::string("(unread)");
  };
  // Each page the writer reads is a look of its own: a row whose pages
  // the cache lacks (its leaf, the overflow pages of a long text) is asked
  // about more often than the next row beside it, whose statements are
  // the same.
  const std::string long_note(256 * 1024, 'l');
  ASSERT_TRUE(
      db->import_rows("item", {"id", "note"}, {{datalog::Value(std::int64_t{15000}), datalog::Value(long_note)}}));
  {
    reopen();
    int asked = 0;
    const std::function<bool()> count = [&] {
      ++asked;
      return false;
    };
    auto scope = db->begin_transaction();
    ASSERT_TRUE(scope);
    ASSERT_TRUE(db->import_rows("item", {"id", "note"}, {{datalog::Value(std::int64_t{0}), datalog::Value("n")}}));
    datalog::WritesGiveWay giving_way(&count);
    ASSERT_TRUE(db->import_rows("item", {"id", "note"}, {{datalog::Value(std::int64_t{15000}), datalog::Value("x")}}));
    const int cold = std::exchange(asked, 0);
    ASSERT_TRUE(db->import_rows("item", {"id", "note"}, {{datalog::Value(std::int64_t{15001}), datalog::Value("x")}}));
    // (A page for each 16 KB or less of the long text; one look at most
    // comes from the statements themselves.)
    EXPECT_GE(cold - asked, 8) << "the reads of the row's pages were not looks";
  }  // (rolled back)
  // Whatever look stops it, nothing of the write stays.
  for (const int stop_from : {2, 3, 5, 9}) {
    SCOPED_TRACE(stop_from);
    reopen();
    int asked = 0;
    const std::function<bool()> stop_then = [&] { return ++asked >= stop_from; };
    {
      auto scope = db->begin_transaction();
      ASSERT_TRUE(scope);
      // (The schema and the first leaves in the cache: the row's own pages
      // are the reads left.)
      ASSERT_TRUE(db->import_rows("item", {"id", "note"}, {{datalog::Value(std::int64_t{0}), datalog::Value("n")}}));
      datalog::WritesGiveWay giving_way(&stop_then);
      const bool written = stop_from == 2 ? db->import_rows("item", {"id", "note"}, one_row).has_value()
                                          : db->import_rows("item", {"id", "note"}, rows_from(20000)).has_value();
      EXPECT_FALSE(written);
      EXPECT_TRUE(giving_way.stopped());
      // Stopped, it stays stopped: nothing more of this write goes in.
      EXPECT_FALSE(db->import_rows("item", {"id", "note"}, one_row));
    }  // (the scope rolls back as it ends)
    EXPECT_EQ(stored(), 20000);
    EXPECT_EQ(note_of_15000(), long_note);
  }
  ASSERT_TRUE(db->import_rows("item", {"id", "note"}, one_row));
  EXPECT_EQ(note_of_15000(), "changed");
  EXPECT_EQ(stored(), 20000);
}

}  // namespace
