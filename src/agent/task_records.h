// The orchestrator's task records as its write-ahead log holds them: a
// task is created by a `TaskCreate` entry whose data is the task's fields,
// and every later entry about it (state changes, claims, checkpoints,
// completion, failure) moves it on. Folding the log's entries in order
// gives the task table every process sees the same way: the started
// orchestrator, its workers, and `cvn agent status|list|health`.
//
// Folding is idempotent per entry: an entry that leaves the task where it
// already is (an orchestrator reading back what it wrote) changes nothing,
// and an entry the task's state refuses (a second claim of a task already
// claimed, a completion from an agent that does not hold it) is ignored,
// so the first claim in the log wins.
//
// Pure apart from `read_wal_entries` and `WalReader`, which read the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/observability.h"
#include "agent/scheduler.h"
#include "agent/task.h"
#include "agent/wal_records.h"
#include "base/error.h"

namespace agent {

// `TaskCreate`'s data: name, description, task type word, priority name,
// dependency ids, input and creation time.
nlohmann::json task_data(const AgentTask& task);

// The priority of a word: "low", "high", "critical" (any case); anything
// else is Normal.
TaskPriority priority_from_word(std::string_view word);

// The word `task_type_from_word` reads back as the same type.
std::string task_type_word(const TaskType& type);

// Applies one entry to the table (see the header comment); the ids of the
// tasks it changed (none or one).
std::vector<std::string> apply_wal_entry(TaskTable& tasks, const WALEntry& entry);

// What an entry adds to the health histories: failures, claims, progress.
void observe_wal_entry(Observer& observer, const TaskTable& tasks, const WALEntry& entry);

// Every entry of the log, in file order (the order appends numbered them);
// lines that are not entries are skipped. A missing file fails.
base::Result<std::vector<WALEntry>> read_wal_entries(const std::filesystem::path& path);

// The table the entries describe.
TaskTable replay_tasks(const std::vector<WALEntry>& entries);

// Reads a log as it grows: each call returns the complete lines appended
// since the last one (a torn last line waits for its line feed).
class WalReader {
 public:
  explicit WalReader(std::filesystem::path path) : path_(std::move(path)) {}
  base::Result<std::vector<WALEntry>> read_new();

 private:
  std::filesystem::path path_;
  std::uint64_t offset_ = 0;
};

}  // namespace agent
