// Appending to the orchestrator's log from several writers and folding the
// entries into task records: numbering across writers and after a torn
// line, the first claim winning, results only from the holder, and an
// orchestrator reading back its own change without moving the task twice.
#include "agent/task_records.h"

#include <gtest/gtest.h>

#include "agent/write_ahead_log.h"
#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

auto open_log(const fs::path& dir) {
  return agent::WriteAheadLog::open(dir, std::make_shared<agent::HybridLogicalClock>()).value();
}

TEST(TaskRecords, WritersShareOneNumberingAndATornLineStaysApart) {
  testing_support::TempDir dir;
  dir.write("wal/tasks.wal", R"({"sequence":4,"timestamp":[1,0,1],"operation":{"TaskRelease":{"task_id":"t","agent_id")");
  auto first = open_log(dir.path() / "wal");
  auto second = open_log(dir.path() / "wal");
  auto a = first->append(agent::TaskCreate{"t1", {{"name", "one"}}});
  auto b = second->append(agent::TaskCreate{"t2", {{"name", "two"}}});
  auto c = first->append(agent::DependencyAdd{"t2", "t1"});
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->sequence, 1u);
  EXPECT_EQ(b->sequence, 2u);  // the other writer's entry counts
  EXPECT_EQ(c->sequence, 3u);
  auto entries = agent::read_wal_entries(first->path());
  ASSERT_TRUE(entries) << entries.error().one_line();
  ASSERT_EQ(entries->size(), 3u);  // the torn line is not an entry and took none with it
  const agent::TaskTable tasks = agent::replay_tasks(*entries);
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks.at("t2").depends_on.size(), 1u);
  EXPECT_EQ(tasks.at("t1").name, "one");
}

TEST(TaskRecords, FoldingFollowsTheHolder) {
  std::uint64_t sequence = 0;
  auto entry = [&](agent::WALOperation operation) {
    return agent::WALEntry{++sequence, {100 + sequence, 0, 1}, std::move(operation), 0};
  };
  agent::TaskTable tasks;
  agent::apply_wal_entry(tasks, entry(agent::TaskCreate{"t", {{"name", "n"}, {"task_type", "review"}}}));
  EXPECT_EQ(tasks.at("t").state(), agent::TaskState::Created);
  EXPECT_EQ(tasks.at("t").task_type, agent::TaskType::of(agent::TaskType::Kind::Review));
  const auto ready = entry(agent::TaskStateChange{"t", "CREATED", "READY", 0});
  EXPECT_EQ(agent::apply_wal_entry(tasks, ready).size(), 1u);
  // Read back a second time (the writer's own entry): nothing moves.
  EXPECT_TRUE(agent::apply_wal_entry(tasks, ready).empty());
  EXPECT_EQ(tasks.at("t").fsm.history.size(), 1u);

  agent::apply_wal_entry(tasks, entry(agent::TaskClaim{"t", "w1", "k1", 1}));
  EXPECT_TRUE(agent::apply_wal_entry(tasks, entry(agent::TaskClaim{"t", "w2", "k2", 1})).empty());
  EXPECT_EQ(tasks.at("t").fsm.agent_id, "w1");
  agent::apply_wal_entry(tasks, entry(agent::TaskStateChange{"t", "CLAIMED", "IN_PROGRESS", 1}));
  EXPECT_TRUE(agent::apply_wal_entry(tasks, entry(agent::TaskComplete{"t", "w2", "stolen"})).empty());
  EXPECT_EQ(tasks.at("t").state(), agent::TaskState::InProgress);
  agent::apply_wal_entry(tasks, entry(agent::TaskComplete{"t", "w1", {{"ok", true}}}));
  EXPECT_EQ(tasks.at("t").state(), agent::TaskState::Completed);
  EXPECT_EQ(tasks.at("t").outcome->value, nlohmann::json({{"ok", true}}));
  EXPECT_FALSE(tasks.at("t").fsm.agent_id);
  // A finished task stays finished.
  EXPECT_TRUE(agent::apply_wal_entry(tasks, entry(agent::TaskStateChange{"t", "COMPLETED", "READY", 2})).empty());
}

}  // namespace
