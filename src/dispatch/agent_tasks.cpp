// See agent_tasks.h. The worker lives in agent_worker.cpp.
#include "dispatch/agent_tasks.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "agent/task_records.h"
#include "agent/write_ahead_log.h"
#include "base/output.h"
#include "base/state_files.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "cli/error_report.h"
#include "records/codec.h"
#include "records/date_time.h"

namespace main {

namespace fs = std::filesystem;

// Only joins the names; nothing on disk is looked at or made.
fs::path orchestrator_log_path(const fs::path& project) {
  return project / kOrchestratorFolderName / kOrchestratorLogFolder / agent::wal_file_name;
}

// Finds the log of the project in the working folder, and never creates it: that is left to `cvn
// agent start`. The commands below all begin here, so each fails with the same hint when there is
// no log.
base::Result<fs::path> existing_orchestrator_log() {
  const fs::path path = orchestrator_log_path(".");
  // No link on the way: the records are appended to, and a folder linked
  // out of the project would take them elsewhere.
  if (auto checked = base::owned_path(".", kOrchestratorFolderName,
                                      fs::path(kOrchestratorLogFolder) / agent::wal_file_name,
                                      base::StateAccess::Read);
      !checked)
    return base::fail(checked.error());
  std::error_code ec;
  // symlink_status does not follow a link in the last place, so a link is not taken for a regular
  // file even if it leads to one. An error in `ec` also ends in this message. lexically_normal
  // drops the leading "./" from the path shown.
  if (!fs::is_regular_file(fs::symlink_status(path, ec)))
    return base::fail("No orchestrator state in this project ({} does not exist): start one with `cvn agent start`",
                      path.lexically_normal().string());
  return path;
}

namespace {

// The entries are kept beside the table replayed from them because the health check walks them
// again one at a time.
struct Records {
  fs::path path;
  std::vector<agent::WALEntry> entries;
  agent::TaskTable tasks;
};

// A snapshot of the log at one moment: records appended later, even by the same command, do not
// show in `tasks`.
base::Result<Records> read_records() {
  auto path = existing_orchestrator_log();
  if (!path) return std::unexpected(path.error());
  auto entries = agent::read_wal_entries(*path);
  if (!entries) return std::unexpected(entries.error().context("reading the orchestrator's task log"));
  Records records{*path, std::move(*entries), {}};
  records.tasks = agent::replay_tasks(records.entries);
  return records;
}

// Takes milliseconds since the Unix epoch, so 1000 is one second after it.
std::string time_text(std::uint64_t ms) {
  return records::DateTime::from_time_point(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)))
      .to_rfc3339();
}

// Tasks by creation time, then id: the order the log created them in.
std::vector<const agent::AgentTask*> in_creation_order(const agent::TaskTable& tasks) {
  // The pointers lead into the table passed in, so it must outlive the result and keep its tasks
  // in place.
  std::vector<const agent::AgentTask*> ordered;
  for (const auto& [id, task] : tasks) ordered.push_back(&task);
  std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
    return std::tie(a->created_at_ms, a->id) < std::tie(b->created_at_ms, b->id);
  });
  return ordered;
}

// The task an id names: the whole id, or a prefix only one task has.
base::Result<const agent::AgentTask*> find_task(const agent::TaskTable& tasks, const std::string& id) {
  // The whole id is tried first, so a task whose id is also the start of another's can still be
  // named. With tasks "ab1" and "ab2", "ab1" finds the first, "ab" is ambiguous and "ac" finds
  // none.
  if (auto exact = tasks.find(id); exact != tasks.end()) return &exact->second;
  const agent::AgentTask* found = nullptr;
  for (const auto& [key, task] : tasks) {
    if (!key.starts_with(id)) continue;
    if (found) return base::fail("Task id {} is ambiguous: more than one task starts with it", id);
    found = &task;
  }
  // An empty id is a prefix of every key and would pick the task of a log that holds just one, so
  // it is refused here. With several tasks the loop has already called it ambiguous.
  if (!found || id.empty()) return base::fail("No task {} in the orchestrator's task log", id);
  return found;
}

// Accepts either spelling of a state, the upper-case name the tables print or the debug name, in
// any ASCII case. A word that is no state is not an error; it matches nothing.
bool state_matches(agent::TaskState state, std::string_view word) {
  const std::string lower = base::ascii_lower(word);
  return base::ascii_lower(agent::upper_name(state)) == lower || base::ascii_lower(agent::debug_name(state)) == lower;
}

}  // namespace

// Builds the task in memory and appends it as a single TaskCreate record. Doubtful input (an
// unknown priority, bad JSON, an unknown dependency) only draws a warning on the way; a missing
// log, or one that can't be opened or appended to, makes the command fail.
base::Status submit_task(const cli::agent::Submit& command) {
  auto path = existing_orchestrator_log();
  if (!path) return std::unexpected(path.error());
  auto task = agent::AgentTask::create(command.name, command.description.value_or(command.name));
  task.task_type = agent::task_type_from_word(command.task_type);
  task.priority = agent::priority_from_word(command.priority);
  // Any other word counts as normal; a mistyped "hihg" is said, not kept quiet.
  if (task.priority == agent::TaskPriority::Normal && base::to_lower_unicode(command.priority) != "normal")
    base::eprint("Warning: unknown priority '{}' (low, normal, high, critical): the task gets Normal\n",
                 command.priority);
  if (command.depends_on) {
    std::string_view rest = *command.depends_on;
    // Splits at commas, trims each piece and drops empty ones: "a, b,,c" gives a, b and c. The
    // piece is taken before the test for the last comma, so the text after it is not lost.
    // Repeated ids are kept and counted twice.
    for (;;) {
      auto comma = rest.find(',');
      std::string_view piece = base::trim_white_space(rest.substr(0, comma));
      if (!piece.empty()) task.depends_on.push_back({std::string(piece)});
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  if (command.input) {
    // On a parse error the input stays as create() left it, and the task is submitted all the
    // same.
    if (auto parsed = records::parse_dynamic(*command.input))
      task.input = std::move(*parsed);
    else
      base::eprint("Warning: Invalid input JSON: {}\n", parsed.error().message());
  }
  // The log is read just for these warnings. If that fails, the table is empty and every
  // dependency is warned about, but the submission goes on. Ids must match whole here; the
  // prefixes find_task accepts are not resolved.
  if (!task.depends_on.empty()) {
    auto known = agent::read_wal_entries(*path);
    const agent::TaskTable tasks = known ? agent::replay_tasks(*known) : agent::TaskTable{};
    for (const auto& dependency : task.depends_on)
      if (!tasks.contains(dependency.task_id))
        base::eprint("Warning: dependency {} is not a task of this orchestrator: the task stays pending\n",
                     dependency.task_id);
  }
  // The log is opened by its folder, hence the parent path.
  auto log = agent::WriteAheadLog::open(path->parent_path(), std::make_shared<agent::HybridLogicalClock>());
  if (!log) return base::fail("opening the orchestrator's task log: {}", log.error());
  auto appended = (*log)->append(agent::TaskCreate{task.id, agent::task_data(task)});
  if (!appended) return base::fail("appending the task to {}: {}", path->string(), appended.error());
  // Put together only after the append succeeded, since it claims the task is in the log and
  // quotes the entry's sequence number.
  std::string text = fmt::format("Task created:\n  ID: {}\n  Name: {}\n  Type: {}\n  Priority: {}\n  State: {}\n", task.id,
                                 task.name, agent::debug_text(task.task_type), agent::debug_name(task.priority),
                                 agent::debug_name(task.state()));
  if (!task.depends_on.empty()) text += fmt::format("  Dependencies: {}\n", task.depends_on.size());
  text += fmt::format("\nSubmitted to the orchestrator's task log (entry {}); a started orchestrator takes it in.\n",
                      appended->sequence);
  base::write_stdout(text);
  return {};
}

// With an id it shows that one task in detail, otherwise a table of all of them. It only reads the
// log.
base::Status show_task_status(const cli::agent::Status& command) {
  auto records = read_records();
  if (!records) return std::unexpected(records.error());
  if (command.task_id) {
    auto found = find_task(records->tasks, *command.task_id);
    if (!found) return std::unexpected(found.error());
    // Refers into records->tasks, which lives until the function returns.
    const agent::AgentTask& task = **found;
    std::string text = fmt::format(
        "Task Status: {}\n  Name: {}\n  State: {}\n  Type: {}\n  Priority: {}\n  Agent: {}\n  Created: {}\n  Updated: {}\n",
        task.id, task.name, agent::upper_name(task.state()), agent::debug_text(task.task_type),
        agent::debug_name(task.priority), task.fsm.agent_id.value_or("none"), time_text(task.created_at_ms),
        time_text(task.updated_at_ms));
    if (!task.depends_on.empty()) {
      text += "  Depends on:\n";
      for (const auto& dependency : task.depends_on) {
        // A dependency can name a task the log has never seen, since submit_task only warns about
        // it; it shows as "unknown".
        auto other = records->tasks.find(dependency.task_id);
        text += fmt::format("    {} ({})\n", dependency.task_id,
                            other == records->tasks.end() ? "unknown" : agent::upper_name(other->second.state()));
      }
    }
    if (task.outcome) text += "  Result: " + task.outcome->value.dump() + "\n";
    // Metadata values can be of any JSON type, and get<std::string>() throws on one that is not a
    // string, hence the test first.
    if (auto error = task.metadata.find("error"); error != task.metadata.end() && error->second.is_string())
      text += "  Error: " + error->second.get<std::string>() + "\n";
    if (command.history) {
      text += "\nState History:\n";
      if (task.fsm.history.empty()) text += "  (no state changes yet)\n";
      for (const auto& record : task.fsm.history)
        text += fmt::format("  {}  {} -> {}  {}{}\n", time_text(record.timestamp_ms), agent::upper_name(record.from),
                            agent::upper_name(record.to), record.event,
                            record.agent_id ? " by " + *record.agent_id : std::string());
    }
    base::write_stdout(text);
    return {};
  }
  // The rule is as long as the columns: 4 + 36 + 12 + 10 + 10 and four gaps of two make 80. Change
  // a width in the header, the rows and the rule together. The widths are minimums, so longer text
  // is not cut but pushes the rest along.
  std::string text = fmt::format("All Tasks:\n{:>4}  {:<36}  {:<12}  {:<10}  {:<10}\n{}\n", "#", "ID", "STATE",
                                 "PRIORITY", "TYPE", std::string(80, '-'));
  std::size_t n = 0;
  for (const auto* task : in_creation_order(records->tasks))
    text += fmt::format("{:>4}  {:<36}  {:<12}  {:<10}  {:<10}\n", ++n, task->id, agent::upper_name(task->state()),
                        agent::debug_name(task->priority), agent::task_type_word(task->task_type));
  text += n == 0 ? "  (no tasks)\n" : fmt::format("{} task{}\n", n, n == 1 ? "" : "s");
  base::write_stdout(text);
  return {};
}

// When both filters are given a task must pass both. Rows are numbered after filtering, so the
// numbers run on without gaps and the last one is the total.
base::Status list_tasks(const cli::agent::List& command) {
  auto records = read_records();
  if (!records) return std::unexpected(records.error());
  std::string text = "Task List\n";
  if (command.state) text += "  Filter: state=" + *command.state + "\n";
  if (command.agent) text += "  Filter: agent=" + *command.agent + "\n";
  text += fmt::format("\n{:>4}  {:<36}  {:<12}  {:<10}  {:<15}\n{}\n", "#", "ID", "STATE", "PRIORITY", "NAME",
                      std::string(85, '-'));
  std::size_t n = 0;
  for (const auto* task : in_creation_order(records->tasks)) {
    if (command.state && !state_matches(task->state(), *command.state)) continue;
    if (command.agent) {
      // The holder, or the agent that last moved the task (a finished task
      // has no holder any more).
      std::optional<std::string> agent = task->fsm.agent_id;
      // Walks the history from its newest record back until one names an agent. With no holder and
      // records by a1, a2 and nobody, the last is passed over and a2 is taken.
      for (auto record = task->fsm.history.rbegin(); !agent && record != task->fsm.history.rend(); ++record)
        agent = record->agent_id;
      // An empty optional is unequal to any string, so a task no agent ever touched is left out.
      // Unlike the state filter, this one minds upper and lower case.
      if (agent != *command.agent) continue;
    }
    text += fmt::format("{:>4}  {:<36}  {:<12}  {:<10}  {}\n", ++n, task->id, agent::upper_name(task->state()),
                        agent::debug_name(task->priority), task->name);
  }
  text += n == 0 ? "  (no matching tasks)\n" : fmt::format("{} task{}\n", n, n == 1 ? "" : "s");
  base::write_stdout(text);
  return {};
}

// Succeeds when nothing is wrong, or when --fix made as many repairs as there were issues.
// Otherwise the findings are printed and the command ends with already_reported.
base::Status check_task_health(const cli::agent::Health& command) {
  auto records = read_records();
  if (!records) return std::unexpected(records.error());
  agent::Observer observer;
  {
    // Replays the log a second time, step by step, because the observer needs the table as it
    // stood at each entry and records->tasks holds only the final state. Each entry is applied
    // before it is observed.
    agent::TaskTable replayed;
    for (const auto& entry : records->entries) {
      agent::apply_wal_entry(replayed, entry);
      agent::observe_wal_entry(observer, replayed, entry);
    }
  }
  const agent::ObservabilityReport report = agent::observability_report(observer, records->tasks);
  std::string text = fmt::format("Running health checks over {} task{}...\n\n1. Invariant Check\n",
                                 records->tasks.size(), records->tasks.size() == 1 ? "" : "s");
  for (const auto& violation : report.invariant_violations) text += "   - " + agent::debug_text(violation) + "\n";
  if (report.invariant_violations.empty()) text += "   OK\n";
  text += "\n2. Cascade Detection\n";
  if (const auto& cascade = report.cascade_alert)
    text += fmt::format("   - {} tasks failed within the window, most with \"{}\"{}\n", cascade->affected_tasks.size(),
                        cascade->common_error,
                        cascade->suspected_root_cause ? " (suspected root cause: " + *cascade->suspected_root_cause + ")"
                                                      : std::string());
  else
    text += "   OK\n";
  text += "\n3. Livelock Detection\n";
  for (const auto& alert : report.livelock_alerts)
    text += fmt::format("   - task {}: {} claims by {} agent{} ({})\n", alert.task_id, alert.claim_count,
                        alert.unique_agents, alert.unique_agents == 1 ? "" : "s",
                        alert.pattern == agent::LivelockPattern::RetryLoop ? "retry loop" : "ownership bounce");
  if (report.livelock_alerts.empty()) text += "   OK\n";
  text += "\n4. Zombie Detection\n";
  for (const auto& id : report.zombie_tasks) text += "   - task " + id + ": no progress over its last checkpoints\n";
  if (report.zombie_tasks.empty()) text += "   OK\n";

  // A cascade counts as one issue however many tasks it took in: two violations, a cascade and one
  // zombie make 4.
  std::size_t issues = report.invariant_violations.size() + (report.cascade_alert ? 1 : 0) +
                       report.livelock_alerts.size() + report.zombie_tasks.size();
  if (issues == 0) {
    base::write_stdout(text + "\nNo issues found.\n");
    return {};
  }
  if (!command.fix) {
    base::write_stdout(text + fmt::format("\n{} issue{} found. Run with --fix to release orphaned and zombie tasks.\n",
                                          issues, issues == 1 ? "" : "s"));
    return std::unexpected(cli::already_reported());
  }
  // What can be repaired from the log alone: a task held by nobody while
  // in progress, and one whose holder makes no progress, go back to ready.
  std::vector<std::string> release;
  // Other kinds of violation give a null pointer here and stay for repair by hand, as do cascades
  // and livelocks.
  for (const auto& violation : report.invariant_violations)
    if (const auto* orphan = std::get_if<agent::violation::OrphanedInProgress>(&violation))
      release.push_back(orphan->task_id);
  release.insert(release.end(), report.zombie_tasks.begin(), report.zombie_tasks.end());
  auto log = agent::WriteAheadLog::open(records->path.parent_path(), std::make_shared<agent::HybridLogicalClock>());
  if (!log) return base::fail("opening the orchestrator's task log: {}", log.error());
  text += "\nAuto-fix:\n";
  std::size_t fixed = 0;
  for (const std::string& id : release) {
    auto task = records->tasks.find(id);
    // A task that has already ended must not be put back to ready.
    if (task == records->tasks.end() || agent::is_terminal(task->second.state())) continue;
    // A held task is released in its holder's name. One without a holder has nobody to release it,
    // so its state change to READY is written directly, with the fencing token it has now.
    const auto& fsm = task->second.fsm;
    agent::WALOperation operation =
        fsm.agent_id ? agent::WALOperation(agent::TaskRelease{id, *fsm.agent_id})
                     : agent::WALOperation(agent::TaskStateChange{id, std::string(agent::upper_name(task->second.state())),
                                                                  "READY", fsm.fencing_token});
    auto appended = (*log)->append(std::move(operation));
    if (!appended) return base::fail("appending to {}: {}", records->path.string(), appended.error());
    text += "   released task " + id + " back to READY\n";
    ++fixed;
  }
  if (fixed == 0) text += "   nothing here can be repaired automatically\n";
  // The counts are unsigned, so the min keeps the difference from wrapping round when more tasks
  // were released than issues counted. Four issues and three releases leave 1.
  const std::size_t left = issues - std::min(issues, fixed);
  if (left == 0) {
    base::write_stdout(text + "\nEvery issue found was repaired.\n");
    return {};
  }
  base::write_stdout(text + fmt::format("\n{} issue{} left to repair by hand.\n", left, left == 1 ? "" : "s"));
  return std::unexpected(cli::already_reported());
}

}  // namespace main
