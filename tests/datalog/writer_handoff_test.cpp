// Work done in a series of transactions lets a transaction asked for
// meanwhile go before its next one: the writer's mutex is not fair, and
// without the hand-off the thread that just committed takes it again
// first, so an edit waited for the whole series.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "datalog/database.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;

TEST(WriterHandoff, ATransactionAskedForBetweenTwoGoesFirst) {
  testing_support::TempDir dir;
  auto db = Database::open((dir.path() / "graph.db").string());
  ASSERT_TRUE(db);
  ASSERT_TRUE((*db)->run_script(":create item {id: String => note: String}"));

  std::mutex order_mutex;
  std::vector<std::string> order;
  auto note = [&](std::string what) {
    std::lock_guard lock(order_mutex);
    order.push_back(std::move(what));
  };

  auto first = (*db)->begin_transaction();
  ASSERT_TRUE(first);
  std::thread edit([&] {
    auto scope = (*db)->begin_transaction();
    ASSERT_TRUE(scope);
    note("edit");
    ASSERT_TRUE((*db)->run_script("?[id, note] <- [['edit', 'x']] :put item {id => note}"));
    ASSERT_TRUE(scope->commit());
  });
  // The edit waits for the writer before the first transaction ends.
  while ((*db)->writers_waiting() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(first->commit());
  (*db)->let_waiting_writers_in(std::chrono::seconds(30));
  auto second = (*db)->begin_transaction();
  ASSERT_TRUE(second);
  note("second");
  ASSERT_TRUE(second->commit());
  edit.join();

  EXPECT_EQ(order, (std::vector<std::string>{"edit", "second"}));
  EXPECT_EQ((*db)->writers_waiting(), 0u);
}

// A write that gives way to others asks whether to while another thread
// holds the writer, and steps aside without a scope when told to; with
// the writer free it opens one at once. It never counts as a writer that
// waits.
TEST(WriterHandoff, AWriteThatGivesWayStepsAsideWhileTheWriterIsHeld) {
  testing_support::TempDir dir;
  auto db = Database::open((dir.path() / "graph.db").string());
  ASSERT_TRUE(db);
  ASSERT_TRUE((*db)->run_script(":create item {id: String => note: String}"));

  auto holder = (*db)->begin_transaction();
  ASSERT_TRUE(holder);
  std::atomic<int> asked = 0;
  std::atomic<bool> stepped_aside = false, counted_waiting = false;
  std::thread yielding([&] {
    auto scope = (*db)->begin_transaction_unless([&] {
      if ((*db)->writers_waiting() != 0) counted_waiting = true;
      return ++asked >= 3;
    });
    ASSERT_TRUE(scope);
    EXPECT_FALSE(scope->has_value());
    stepped_aside = true;
  });
  // (Without the give-way it would wait here until the holder commits.)
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!stepped_aside && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(stepped_aside) << "the write waited for the writer's holder";
  ASSERT_TRUE(holder->commit());
  yielding.join();
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(counted_waiting);

  auto free_writer = (*db)->begin_transaction_unless([] { return true; });
  ASSERT_TRUE(free_writer);
  ASSERT_TRUE(free_writer->has_value()) << "a free writer is taken without asking";
  ASSERT_TRUE((*db)->run_script("?[id, note] <- [['kept', 'x']] :put item {id => note}"));
  ASSERT_TRUE((*free_writer)->commit());
  auto read = (*db)->run_script("?[id] := *item{id}");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->rows.size(), 1u);
}

// A write whose first rows are wanted soon commits them and goes on: other
// threads read them at once, while no other writer of the process comes in
// before the scope ends, and the rest still rolls back alone.
TEST(WriterHandoff, ACommitThatGoesOnShowsItsFirstRowsAndKeepsTheWriter) {
  testing_support::TempDir dir;
  auto db = Database::open((dir.path() / "graph.db").string());
  ASSERT_TRUE(db);
  ASSERT_TRUE((*db)->run_script(":create item {id: String => note: String}"));
  auto ids_seen_elsewhere = [&] {
    std::vector<std::string> ids;
    std::thread reader([&] {
      auto read = (*db)->run_script("?[id] := *item{id}");
      ASSERT_TRUE(read);
      for (const auto& row : read->rows) ids.push_back(row[0].as_string());
    });
    reader.join();
    return ids;
  };

  std::thread other;
  std::atomic<bool> other_wrote = false;
  {
    auto scope = (*db)->begin_transaction();
    ASSERT_TRUE(scope);
    ASSERT_TRUE((*db)->run_script("?[id, note] <- [['first', 'x']] :put item {id => note}"));
    ASSERT_TRUE(scope->commit_and_go_on());
    EXPECT_EQ(ids_seen_elsewhere(), std::vector<std::string>{"first"});

    other = std::thread([&] {
      auto theirs = (*db)->begin_transaction();
      ASSERT_TRUE(theirs);
      other_wrote = true;
      ASSERT_TRUE((*db)->run_script("?[id, note] <- [['other', 'x']] :put item {id => note}"));
      ASSERT_TRUE(theirs->commit());
    });
    while ((*db)->writers_waiting() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE((*db)->run_script("?[id, note] <- [['rest', 'x']] :put item {id => note}"));
    EXPECT_EQ(ids_seen_elsewhere(), std::vector<std::string>{"first"});
    EXPECT_FALSE(other_wrote);
  }  // dropped: the rest rolls back
  other.join();
  EXPECT_EQ(ids_seen_elsewhere(), (std::vector<std::string>{"first", "other"}));
}

}  // namespace
