// The read-ahead's order: a walk down kept pages, which brings an edit's
// reads by page number, never waits behind reads under way, and the leaves
// an edit's first commit needs go before the rest's, which the threads of
// the reads by number leave to the others.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "datalog/write_read_ahead.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// A gate the lookups standing for cold reads wait at, and a record of what
// ran, both under one lock.
struct Board {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  // Lookups the gate lets through one at a time before it opens.
  int releases = 0;
  std::vector<std::string> ran;

  void note(const std::string& what) {
    std::lock_guard lock(mutex);
    ran.push_back(what);
    changed.notify_all();
  }
  void wait_at_gate() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return open || releases > 0; });
    if (!open) --releases;
  }
  void let_one_go() {
    std::lock_guard lock(mutex);
    ++releases;
    changed.notify_all();
  }
  void let_go() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  std::size_t count(const std::string& what) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count(ran.begin(), ran.end(), what));
  }
  // Whether `wanted` of `what` show within a time no loaded machine reaches.
  bool shows(const std::string& what, std::size_t wanted) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 60s, [&] {
      return static_cast<std::size_t>(std::count(ran.begin(), ran.end(), what)) >= wanted;
    });
  }
};

datalog::PageLookup lookup_noting(const std::shared_ptr<Board>& board, const std::string& name, bool waits) {
  datalog::PageLookup lookup;
  lookup.direct = [board, name, waits](datalog::Connection&) -> std::vector<datalog::PageLookup> {
    board->note(name);
    if (waits) board->wait_at_gate();
    return {};
  };
  return lookup;
}

datalog::PageLookup by_number(const std::shared_ptr<Board>& board, const std::string& name,
                              datalog::LeafUrgency urgency, bool waits) {
  datalog::PageLookup lookup = lookup_noting(board, name, waits);
  lookup.before_all = true;
  lookup.urgency = urgency;
  return lookup;
}

datalog::PageLookup walk_bringing(const std::shared_ptr<Board>& board, datalog::PageLookup leaf) {
  datalog::PageLookup walk;
  walk.before_all = true;
  walk.walk = true;
  walk.direct = [board, leaf = std::make_shared<datalog::PageLookup>(std::move(leaf))](
                    datalog::Connection&) -> std::vector<datalog::PageLookup> {
    board->note("walk");
    return {std::move(*leaf)};
  };
  return walk;
}

std::string made_store(const testing_support::TempDir& dir) {
  const std::string path = (dir.path() / "store.db").string();
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  return path;
}

// A read-ahead of one thread for lookups by key, that thread held at the
// disk; the gate opens as the test ends, however it ends (the threads are
// joined when the read-ahead goes).
class WriteReadAheadHeld : public ::testing::Test {
 protected:
  void SetUp() override {
    ahead_.read_ahead_first({lookup_noting(board_, "held", true)});
    ASSERT_TRUE(board_->shows("held", 1));
  }
  void TearDown() override { board_->let_go(); }

  testing_support::TempDir dir_;
  std::shared_ptr<Board> board_ = std::make_shared<Board>();
  datalog::WriteReadAhead ahead_{made_store(dir_), 1000, /*threads=*/1};
};

TEST_F(WriteReadAheadHeld, AWalkGoesWhileEveryReadingThreadWaitsAndItsLeafGoesFirst) {
  // More leaves of the first commit than there are threads for them, each
  // held at the disk.
  std::vector<datalog::PageLookup> puts;
  for (int at = 0; at < 40; ++at) puts.push_back(by_number(board_, "put", datalog::LeafUrgency::PutInto, true));
  ahead_.read_ahead(std::move(puts));
  ASSERT_TRUE(board_->shows("put", 1));
  // Every reading thread is held: the walk still runs.
  ahead_.read_ahead({walk_bringing(board_, by_number(board_, "first", datalog::LeafUrgency::ReadFirst, false))});
  ASSERT_TRUE(board_->shows("walk", 1));
  // (The walk's leaf is queued as the walk counts as run. A reading thread
  // that started late, after the walk, may have taken the leaf already,
  // ahead of the put leaves left waiting.)
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (ahead_.counts().run < 1 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  ASSERT_GE(ahead_.counts().run, 1u);
  // One read lets go: the leaf the write reads first is the next taken,
  // before the put leaves queued earlier (a thread that took one of those
  // would be held again, and the leaf would wait for the gate).
  board_->let_one_go();
  EXPECT_TRUE(board_->shows("first", 1));
  EXPECT_LT(board_->count("put"), 40u);
  board_->let_go();
  ahead_.wait_idle();
  EXPECT_EQ(board_->count("put"), 40u);
}

TEST_F(WriteReadAheadHeld, TheRestsLeavesAreLeftToTheThreadsOfLookupsByKey) {
  std::vector<datalog::PageLookup> later;
  for (int at = 0; at < 3; ++at) later.push_back(by_number(board_, "later", datalog::LeafUrgency::Later, false));
  ahead_.read_ahead(std::move(later));
  // The threads of the reads by number take an edit's leaf, and leave the
  // rest's waiting for the one thread of lookups by key, held meanwhile.
  ahead_.read_ahead({walk_bringing(board_, by_number(board_, "first", datalog::LeafUrgency::ReadFirst, false))});
  ASSERT_TRUE(board_->shows("first", 1));
  EXPECT_EQ(board_->count("later"), 0u);
  board_->let_go();
  ahead_.wait_idle();
  EXPECT_EQ(board_->count("later"), 3u);
}

}  // namespace
