// See task_records.h.
#include "agent/task_records.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <variant>

#include "base/os_error.h"
#include "base/text.h"
#include "base/unicode_lower.h"

namespace agent {

namespace {

// Accepts both spellings of a state, so "IN_PROGRESS" and "InProgress" give the same value. The
// match is exact in case: "in_progress" gives none, and the caller then ignores the entry.
std::optional<TaskState> state_named(std::string_view name) {
  if (auto upper = state_from_upper_name(name)) return upper;
  // Runs over the codes 0 to TimedOut, so TimedOut must stay the last enumerator.
  for (int code = 0; code <= static_cast<int>(TaskState::TimedOut); ++code)
    if (debug_name(static_cast<TaskState>(code)) == name) return static_cast<TaskState>(code);
  return std::nullopt;
}

// A value of the wrong type counts as absent: a numeric "name" gives the fallback, not an error.
std::string text_or(const nlohmann::json& data, const char* key, std::string fallback) {
  if (data.is_object() && data.contains(key) && data[key].is_string()) return data[key].get<std::string>();
  return fallback;
}

// Leaves fencing_token alone, so the highest token seen outlives the claim and later claims are
// compared with it.
void clear_claim(TaskStateMachine& fsm) {
  fsm.agent_id.reset();
  fsm.claim_token.reset();
  fsm.last_heartbeat_ms.reset();
  fsm.progress_hash.reset();
}

// Moves the task to `to` with a history record; false when it is there.
bool move_to(AgentTask& task, TaskState to, std::string event, std::optional<std::string> agent_id,
             nlohmann::json data, std::uint64_t at) {
  // Leaving before any write means a repeated entry adds no history and does not raise the
  // revision.
  if (task.state() == to) return false;
  // Recorded before the state is assigned, because task.state() here must still be the state being
  // left.
  task.fsm.history.push_back(
      TransitionRecord{std::move(event), std::move(agent_id), std::move(data), at, task.state(), to});
  task.fsm.state = to;
  // A crashed task keeps its agent and claim token; every other state outside Claimed and
  // InProgress drops them.
  if (to != TaskState::Claimed && to != TaskState::InProgress && to != TaskState::Crashed) clear_claim(task.fsm);
  task.updated_at_ms = at;
  ++task.revision;
  return true;
}

// The state is checked as well as the agent, because a crashed task still names its agent. An
// unset agent_id equals no string, so a claimed state without an agent is held by nobody.
bool held_by(const AgentTask& task, const std::string& agent_id) {
  return (task.state() == TaskState::Claimed || task.state() == TaskState::InProgress) && task.fsm.agent_id == agent_id;
}

// Never refuses an entry for absent or mistyped fields. Data `{}` for id "t1" gives name and
// description "t1", a generic Custom type, Normal priority, no dependencies, null input and the
// entry's own time as creation time.
AgentTask task_from_data(const std::string& id, const nlohmann::json& data, std::uint64_t at) {
  AgentTask task;
  task.id = id;
  task.name = text_or(data, "name", id);
  task.description = text_or(data, "description", task.name);
  task.task_type = task_type_from_word(text_or(data, "task_type", "generic"));
  task.priority = priority_from_word(text_or(data, "priority", "normal"));
  // contains() is asked before operator[], which on a const nlohmann object must not be given a
  // missing key. Elements that are not strings are skipped.
  if (data.is_object() && data.contains("depends_on") && data["depends_on"].is_array())
    for (const auto& dependency : data["depends_on"])
      if (dependency.is_string()) task.depends_on.push_back({dependency.get<std::string>()});
  if (data.is_object() && data.contains("input")) task.input = data["input"];
  // A negative, fractional or textual time is not an unsigned number and falls back to the entry's
  // time.
  task.created_at_ms = data.is_object() && data.contains("created_at_ms") && data["created_at_ms"].is_number_unsigned()
                           ? data["created_at_ms"].get<std::uint64_t>()
                           : at;
  task.updated_at_ms = at;
  return task;
}

}  // namespace

// Writes the keys task_from_data reads, so a key renamed here must be renamed there. State, claim,
// history and deadline are left out: a task rebuilt from this data starts as a new one and later
// entries move it on.
nlohmann::json task_data(const AgentTask& task) {
  nlohmann::json depends = nlohmann::json::array();
  for (const auto& dependency : task.depends_on) depends.push_back(dependency.task_id);
  return {{"name", task.name},
          {"description", task.description},
          {"task_type", task_type_word(task.task_type)},
          {"priority", debug_name(task.priority)},
          {"depends_on", std::move(depends)},
          {"input", task.input},
          {"created_at_ms", task.created_at_ms}};
}

TaskPriority priority_from_word(std::string_view word) {
  // Lower-casing lets the name task_data writes, such as "High", read back as the same priority.
  const std::string lower = base::to_lower_unicode(word);
  if (lower == "low") return TaskPriority::Low;
  if (lower == "high") return TaskPriority::High;
  if (lower == "critical") return TaskPriority::Critical;
  return TaskPriority::Normal;
}

// A Custom kind is written as its bare text, since debug_text would wrap it as
// `Custom("generic")`. A named kind is lower-cased: Implement gives "implement".
std::string task_type_word(const TaskType& type) {
  return type.kind == TaskType::Kind::Custom ? type.custom : base::ascii_lower(debug_text(type));
}

std::vector<std::string> apply_wal_entry(TaskTable& tasks, const WALEntry& entry) {
  // Times come from the entry and not from a clock, so replaying the same log gives the same
  // times.
  const std::uint64_t at = entry.timestamp.physical;
  return std::visit(
      [&](const auto& op) -> std::vector<std::string> {
        using Op = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<Op, TaskCreate>) {
          // A second creation with the same id must not replace the task, or the state built up
          // since the first would be lost.
          if (tasks.contains(op.task_id)) return {};
          tasks.emplace(op.task_id, task_from_data(op.task_id, op.task_data, at));
          return {op.task_id};
        } else {
          auto found = tasks.find(op.task_id);
          // An entry about a task that no earlier entry created is dropped, not kept for later.
          if (found == tasks.end()) return {};
          AgentTask& task = found->second;
          bool changed = false;
          if constexpr (std::is_same_v<Op, TaskStateChange>) {
            auto to = state_named(op.to_state);
            // An unknown state name is ignored, and a Completed, Failed or Cancelled task takes no
            // further state change.
            if (to && !is_terminal(task.state())) {
              changed = move_to(task, *to, "TaskStateChange", std::nullopt, nlohmann::json::object(), at);
              // The token never drops: after 5, an entry carrying 3 leaves 5.
              task.fsm.fencing_token = std::max<std::uint64_t>(task.fsm.fencing_token, op.fencing_token);
            }
          } else if constexpr (std::is_same_v<Op, TaskClaim>) {
            // Only a ready task can be claimed: of two racing claims the
            // first one logged holds the task.
            if (task.state() == TaskState::Ready) {
              changed = move_to(task, TaskState::Claimed, "TaskClaim", op.agent_id,
                                {{"claim_token", op.claim_token}, {"fencing_token", op.fencing_token}}, at);
              // The history record names the agent too, but held_by reads this field, so later
              // releases, completions and failures depend on it.
              task.fsm.agent_id = op.agent_id;
              task.fsm.claim_token = op.claim_token;
              task.fsm.fencing_token = std::max<std::uint64_t>(task.fsm.fencing_token, op.fencing_token);
              // The claim counts as the first heartbeat, so a claimed task has a time to measure
              // from at once.
              task.fsm.last_heartbeat_ms = at;
            }
          } else if constexpr (std::is_same_v<Op, TaskRelease>) {
            // Moving to Ready clears the claim, so the same release read again fails held_by and
            // changes nothing.
            if (held_by(task, op.agent_id))
              changed = move_to(task, TaskState::Ready, "TaskRelease", op.agent_id, {{"reason", "released"}}, at);
          } else if constexpr (std::is_same_v<Op, TaskComplete>) {
            if (held_by(task, op.agent_id)) {
              // The result is kept twice, in the history record and in the outcome.
              changed = move_to(task, TaskState::Completed, "TaskComplete", op.agent_id, op.result, at);
              task.outcome = TaskOutcome{op.result};
            }
          } else if constexpr (std::is_same_v<Op, TaskFail>) {
            if (held_by(task, op.agent_id)) {
              changed = move_to(task, TaskState::Failed, "TaskFail", op.agent_id, {{"error", op.error}}, at);
              task.metadata["error"] = op.error;
            }
          } else if constexpr (std::is_same_v<Op, Checkpoint>) {
            // A checkpoint from the holder is its heartbeat.
            task.metadata["checkpoint"] = op.checkpoint_data;
            if (task.fsm.agent_id) task.fsm.last_heartbeat_ms = at;
            // Without a textual "progress" the earlier hash stays.
            if (op.checkpoint_data.is_object() && op.checkpoint_data.contains("progress") &&
                op.checkpoint_data["progress"].is_string())
              task.fsm.progress_hash = op.checkpoint_data["progress"].template get<std::string>();
            // Reported as changed without comparing old and new data.
            changed = true;
          } else if constexpr (std::is_same_v<Op, DependencyAdd>) {
            // Adding the same dependency twice leaves one element in the list.
            const bool known = std::any_of(task.depends_on.begin(), task.depends_on.end(),
                                           [&](const TaskDependency& d) { return d.task_id == op.depends_on; });
            if (!known) {
              task.depends_on.push_back({op.depends_on});
              changed = true;
            }
          } else if constexpr (std::is_same_v<Op, DependencySatisfied>) {
            // Only marks the dependency, under a key such as "satisfied:t2"; depends_on keeps its
            // element.
            task.metadata["satisfied:" + op.dependency_id] = true;
            changed = true;
          }
          if (!changed) return {};
          // For entries that bypass move_to, such as checkpoints, this is the only update of the
          // time, and an older entry cannot turn it back. The revision rises only in move_to.
          task.updated_at_ms = std::max(task.updated_at_ms, at);
          return {op.task_id};
        }
      },
      entry.operation);
}

// Looks at the entry alone and does not ask whether the table accepted it, so a refused claim is
// recorded as well. The table serves only to list a failed task's dependencies; an unknown task
// gives an empty list.
void observe_wal_entry(Observer& observer, const TaskTable& tasks, const WALEntry& entry) {
  const std::uint64_t at = entry.timestamp.physical;
  if (const auto* fail = std::get_if<TaskFail>(&entry.operation)) {
    FailureRecord record{fail->task_id, fail->error, {}, at};
    if (auto task = tasks.find(fail->task_id); task != tasks.end())
      for (const auto& dependency : task->second.depends_on) record.dependencies.push_back(dependency.task_id);
    observer.record_failure(std::move(record));
  } else if (const auto* claim = std::get_if<TaskClaim>(&entry.operation)) {
    observer.record_claim(claim->task_id, ClaimRecord{claim->agent_id, at});
  } else if (const auto* checkpoint = std::get_if<Checkpoint>(&entry.operation)) {
    const auto& data = checkpoint->checkpoint_data;
    if (data.is_object() && data.contains("progress") && data["progress"].is_string())
      observer.record_progress(checkpoint->task_id, data["progress"].get<std::string>());
  }
}

TaskTable replay_tasks(const std::vector<WALEntry>& entries) {
  TaskTable tasks;
  // Order matters: a claim folded before the entry that makes its task Ready would be ignored.
  for (const WALEntry& entry : entries) apply_wal_entry(tasks, entry);
  return tasks;
}

namespace {

// The bytes of the file from `offset` on. A log in the project is outside
// input: it is never read through a link.
base::Result<std::string> read_from(const std::filesystem::path& path, std::uint64_t offset) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return base::fail("{}: {}", path.string(), base::os_error_text(errno));
  std::string text;
  char buffer[8192];
  // Reads at an explicit position until a read returns nothing. With 10000 bytes left the reads
  // give 8192, 1808 and 0.
  for (off_t at = static_cast<off_t>(offset);;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    // A signal interrupted the read before any data arrived, so the same position is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved first, since close() may overwrite errno.
      const int number = errno;
      ::close(fd);
      return base::fail("{}: {}", path.string(), base::os_error_text(number));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
    at += got;
  }
  ::close(fd);
  return text;
}

// Splits at line feeds and drops a carriage return before them. A last piece without a line feed
// is parsed too, so a caller that must not see a torn line has to cut it off first, as read_new
// does.
void parse_lines(std::string_view text, std::vector<WALEntry>& entries) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!base::is_valid_utf8(line)) continue;
    if (auto entry = read_wal_entry(line)) entries.push_back(std::move(*entry));
  }
}

}  // namespace

// Advances the offset only past the last line feed. If 60 new bytes have their last line feed at
// index 49, the offset grows by 50 and the 10 torn bytes are read again next time. A failed read
// leaves the offset as it was.
base::Result<std::vector<WALEntry>> WalReader::read_new() {
  auto text = read_from(path_, offset_);
  if (!text) return std::unexpected(text.error());
  const size_t complete = text->rfind('\n');
  std::vector<WALEntry> entries;
  if (complete == std::string::npos) return entries;
  // Moves past lines that do not parse too, so they are skipped once and not retried.
  offset_ += complete + 1;
  parse_lines(std::string_view(*text).substr(0, complete + 1), entries);
  return entries;
}

base::Result<std::vector<WALEntry>> read_wal_entries(const std::filesystem::path& path) {
  auto text = read_from(path, 0);
  if (!text) return std::unexpected(text.error());
  // A last line without its line feed counts when it reads as an entry,
  // as the start-up scan counts it.
  std::vector<WALEntry> entries;
  parse_lines(*text, entries);
  return entries;
}

}  // namespace agent
