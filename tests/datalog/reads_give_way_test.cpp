// Reads of a thread that holds a give-way hook call it before their
// statements, so that background work can wait there for other work; its
// reads inside its own transaction scope (on the writer) never do, since a
// wait there would hold the writer from that other work, and neither do
// other threads' reads. A pause hook is called again and again inside a
// long read on a reader, under the same rules.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "datalog/database.h"
#include "datalog/reads_give_way.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;

class ReadsGiveWayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Database::open((dir.path() / "graph.db").string());
    ASSERT_TRUE(opened);
    db = std::move(*opened);
    ASSERT_TRUE(db->run_script(":create item {id: Int => note: String}"));
    std::vector<datalog::Row> rows;
    for (int i = 0; i < 5000; ++i) rows.push_back({datalog::Value(std::int64_t{i}), datalog::Value("n")});
    ASSERT_TRUE(db->import_rows("item", {"id", "note"}, rows));
  }

  void read_every_row() {
    auto read = db->run_script("?[id, note] := *item{id, note}", {}, datalog::Mode::ReadOnly);
    ASSERT_TRUE(read) << read.error().message();
  }

  testing_support::TempDir dir;
  std::unique_ptr<Database> db;
  std::atomic<int> calls = 0;
  const datalog::GiveWay give_way = [this] { ++calls; };
  std::atomic<int> pauses = 0;
  const datalog::GiveWay pause = [this] { ++pauses; };
};

TEST_F(ReadsGiveWayTest, AReadOfTheThreadHoldingTheHookCallsIt) {
  datalog::ReadsGiveWay giving_way(&give_way);
  read_every_row();
  EXPECT_GT(calls.load(), 0);
}

TEST_F(ReadsGiveWayTest, NoReadGivesWayInsideItsThreadsTransactionScope) {
  datalog::ReadsGiveWay giving_way(&give_way);
  auto scope = db->begin_transaction();
  ASSERT_TRUE(scope);
  read_every_row();
  EXPECT_EQ(calls.load(), 0);
  ASSERT_TRUE(scope->commit());
  read_every_row();
  EXPECT_GT(calls.load(), 0) << "after the scope the thread's reads give way again";
}

TEST_F(ReadsGiveWayTest, AnotherThreadsReadsGoOnWithoutIt) {
  datalog::ReadsGiveWay giving_way(&give_way);
  std::thread other([&] { read_every_row(); });
  other.join();
  EXPECT_EQ(calls.load(), 0);
}

TEST_F(ReadsGiveWayTest, ALongReadPausesInsideItselfOnAReaderOnly) {
  {
    datalog::ReadsGiveWay giving_way(&give_way, &pause);
    read_every_row();
    EXPECT_EQ(calls.load(), 1) << "one statement, one question before it";
    EXPECT_GT(pauses.load(), 1) << "the pause hook is asked inside the statement, again and again";
    pauses = 0;
    auto scope = db->begin_transaction();
    ASSERT_TRUE(scope);
    read_every_row();
    datalog::pause_between_steps();
    EXPECT_EQ(pauses.load(), 1) << "inside the scope only the caller's own step paused, never the read on the writer";
    ASSERT_TRUE(scope->commit());
    pauses = 0;
    std::thread other([&] {
      read_every_row();
      datalog::pause_between_steps();
    });
    other.join();
    EXPECT_EQ(pauses.load(), 0) << "another thread's reads and steps go on";
  }
  read_every_row();
  datalog::pause_between_steps();
  EXPECT_EQ(pauses.load(), 0) << "the hook goes with its scope";
}

}  // namespace
