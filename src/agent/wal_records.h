// The orchestrator's write-ahead log `tasks.wal`: one `WALEntry` per line,
// each a sequence number, a hybrid-logical-clock stamp, one task operation
// and a checksum. Only the line form and the start-up scan live here; what
// the operations mean belongs to the task state machine.
//
// Operations are written as an object with one key, the operation's name,
// holding its fields (an object, or an array of the field values). Every
// operation has fields, so a bare name is not an operation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/codec.h"

namespace agent {

struct HLCTimestamp {
  records::u64 physical = 0;  // wall-clock milliseconds since the Unix epoch
  std::uint32_t logical = 0;
  std::uint32_t node_id = 0;
  friend bool operator==(const HLCTimestamp&, const HLCTimestamp&) = default;
};

// The nine operations; `tag` is the name they are logged under. Free JSON
// values (`task_data`, `result`, `checkpoint_data`) may be null but their
// keys must be present.
struct TaskCreate {
  static constexpr std::string_view tag = "TaskCreate";
  std::string task_id;
  nlohmann::json task_data;
  friend bool operator==(const TaskCreate&, const TaskCreate&) = default;
};
struct TaskStateChange {
  static constexpr std::string_view tag = "TaskStateChange";
  std::string task_id, from_state, to_state;
  records::u64 fencing_token = 0;
  friend bool operator==(const TaskStateChange&, const TaskStateChange&) = default;
};
struct TaskClaim {
  static constexpr std::string_view tag = "TaskClaim";
  std::string task_id, agent_id, claim_token;
  records::u64 fencing_token = 0;
  friend bool operator==(const TaskClaim&, const TaskClaim&) = default;
};
struct TaskRelease {
  static constexpr std::string_view tag = "TaskRelease";
  std::string task_id, agent_id;
  friend bool operator==(const TaskRelease&, const TaskRelease&) = default;
};
struct TaskComplete {
  static constexpr std::string_view tag = "TaskComplete";
  std::string task_id, agent_id;
  nlohmann::json result;
  friend bool operator==(const TaskComplete&, const TaskComplete&) = default;
};
struct TaskFail {
  static constexpr std::string_view tag = "TaskFail";
  std::string task_id, agent_id, error;
  friend bool operator==(const TaskFail&, const TaskFail&) = default;
};
struct Checkpoint {
  static constexpr std::string_view tag = "Checkpoint";
  std::string task_id;
  nlohmann::json checkpoint_data;
  friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
};
struct DependencyAdd {
  static constexpr std::string_view tag = "DependencyAdd";
  std::string task_id, depends_on;  // `task_id` comes to depend on `depends_on`
  friend bool operator==(const DependencyAdd&, const DependencyAdd&) = default;
};
struct DependencySatisfied {
  static constexpr std::string_view tag = "DependencySatisfied";
  std::string task_id, dependency_id;
  friend bool operator==(const DependencySatisfied&, const DependencySatisfied&) = default;
};

// Alternatives in declaration order: error texts list them in this order.
using WALOperation = std::variant<TaskCreate, TaskStateChange, TaskClaim, TaskRelease, TaskComplete, TaskFail,
                                  Checkpoint, DependencyAdd, DependencySatisfied>;

struct WALEntry {
  records::u64 sequence = 0;
  HLCTimestamp timestamp;
  WALOperation operation;
  std::uint32_t checksum = 0;  // CRC-32 of the line with checksum 0, set by append; never checked
  friend bool operator==(const WALEntry&, const WALEntry&) = default;
};

inline constexpr std::string_view wal_file_name = "tasks.wal";

// One log line (without its line end) as an entry; white space may surround
// the value, nothing else may follow it.
base::Result<WALEntry> read_wal_entry(std::string_view line);

// The entry as one compact line, keys in declaration order, with the line
// feed that ends it in the log.
std::string wal_entry_line(const WALEntry& entry);

// The start-up scan over a log's text: the largest `sequence` among the
// lines that read as entries, 0 when none does. A line that is not UTF-8 or
// not an entry (an empty line included) does not count; a carriage return
// before the line feed is dropped.
std::uint64_t highest_wal_sequence(std::string_view log_text);

// The same scan over the file, read one line at a time. A file that cannot
// be opened is an error naming it; a missing file is an empty log.
base::Result<std::uint64_t> scan_wal_file(const std::filesystem::path& path);

}  // namespace agent

template <>
struct records::RecordSchema<agent::HLCTimestamp> {
  static constexpr std::string_view name = "HLCTimestamp";
  static auto fields() {
    using R = agent::HLCTimestamp;
    return std::make_tuple(field("physical", &R::physical), field("logical", &R::logical),
                           field("node_id", &R::node_id));
  }
};

// Each operation's fields read like a record named after the variant, so a
// short array says "struct variant WALOperation::TaskClaim with 4 elements".
template <>
struct records::RecordSchema<agent::TaskCreate> {
  static constexpr std::string_view name = "variant WALOperation::TaskCreate";
  static auto fields() {
    using R = agent::TaskCreate;
    return std::make_tuple(field("task_id", &R::task_id), field("task_data", &R::task_data));
  }
};
template <>
struct records::RecordSchema<agent::TaskStateChange> {
  static constexpr std::string_view name = "variant WALOperation::TaskStateChange";
  static auto fields() {
    using R = agent::TaskStateChange;
    return std::make_tuple(field("task_id", &R::task_id), field("from_state", &R::from_state),
                           field("to_state", &R::to_state), field("fencing_token", &R::fencing_token));
  }
};
template <>
struct records::RecordSchema<agent::TaskClaim> {
  static constexpr std::string_view name = "variant WALOperation::TaskClaim";
  static auto fields() {
    using R = agent::TaskClaim;
    return std::make_tuple(field("task_id", &R::task_id), field("agent_id", &R::agent_id),
                           field("claim_token", &R::claim_token), field("fencing_token", &R::fencing_token));
  }
};
template <>
struct records::RecordSchema<agent::TaskRelease> {
  static constexpr std::string_view name = "variant WALOperation::TaskRelease";
  static auto fields() {
    using R = agent::TaskRelease;
    return std::make_tuple(field("task_id", &R::task_id), field("agent_id", &R::agent_id));
  }
};
template <>
struct records::RecordSchema<agent::TaskComplete> {
  static constexpr std::string_view name = "variant WALOperation::TaskComplete";
  static auto fields() {
    using R = agent::TaskComplete;
    return std::make_tuple(field("task_id", &R::task_id), field("agent_id", &R::agent_id),
                           field("result", &R::result));
  }
};
template <>
struct records::RecordSchema<agent::TaskFail> {
  static constexpr std::string_view name = "variant WALOperation::TaskFail";
  static auto fields() {
    using R = agent::TaskFail;
    return std::make_tuple(field("task_id", &R::task_id), field("agent_id", &R::agent_id), field("error", &R::error));
  }
};
template <>
struct records::RecordSchema<agent::Checkpoint> {
  static constexpr std::string_view name = "variant WALOperation::Checkpoint";
  static auto fields() {
    using R = agent::Checkpoint;
    return std::make_tuple(field("task_id", &R::task_id), field("checkpoint_data", &R::checkpoint_data));
  }
};
template <>
struct records::RecordSchema<agent::DependencyAdd> {
  static constexpr std::string_view name = "variant WALOperation::DependencyAdd";
  static auto fields() {
    using R = agent::DependencyAdd;
    return std::make_tuple(field("task_id", &R::task_id), field("depends_on", &R::depends_on));
  }
};
template <>
struct records::RecordSchema<agent::DependencySatisfied> {
  static constexpr std::string_view name = "variant WALOperation::DependencySatisfied";
  static auto fields() {
    using R = agent::DependencySatisfied;
    return std::make_tuple(field("task_id", &R::task_id), field("dependency_id", &R::dependency_id));
  }
};

// The operation: `{"<name>": <fields>}` with exactly one key.
template <>
struct records::Codec<agent::WALOperation> {
  static constexpr std::string_view expected() { return "enum WALOperation"; }
  static base::Status read(JsonReader& r, agent::WALOperation& out);
  static void write(JsonWriter& w, const agent::WALOperation& value);
};

template <>
struct records::RecordSchema<agent::WALEntry> {
  static constexpr std::string_view name = "WALEntry";
  static auto fields() {
    using R = agent::WALEntry;
    return std::make_tuple(field("sequence", &R::sequence), field("timestamp", &R::timestamp),
                           field("operation", &R::operation), field("checksum", &R::checksum));
  }
};
