/*
 * Declares the grammar of `cvn agent` and turns its matches into records. agent_command attaches
 * one builder per nested command; after a parse, read_agent takes the nested matches and
 * read_agent_command picks the record by command word. Builders and reader meet only through
 * strings, the words and argument ids, so a rename on one side must be made on the other. An
 * argument with a default or marked required is read with an _or_fail call, the others as
 * optionals or flags.
 */
#include "cli/commands/agent_commands.h"

#include <utility>

#include "cli/fraction_value.h"

namespace cli {
namespace {

// Shared by start, run and prompt. The "." default is what lets their readers use path_or_fail
// without the user giving a path.
Arg project_path() {
  return Arg::option("path").short_('p').long_("path").type_(ValueType::Path).value_name_("PATH").default_(".")
      .help_("Project path");
}

// Has no default, so an absent --model reaches the record as an empty optional and stays distinct
// from a model the user chose.
Arg model_override() {
  return Arg::option("model").long_("model").value_name_("MODEL").help_("Override LLM model");
}

// Only the project path has a fallback; wal_dir is empty unless given, leaving the choice to
// whoever runs the command.
Command start_command() {
  Command command("start", "Start the agent orchestrator");
  command.arg(project_path());
  command.arg(Arg::option("wal_dir").long_("wal-dir").type_(ValueType::Path).value_name_("WAL_DIR")
                  .help_("WAL directory for crash recovery"));
  return command;
}

// The name is the one thing the user must supply. `cvn agent submit build` gives name "build",
// task_type "implement" and priority "normal", with description, depends_on and input empty.
Command submit_command() {
  Command command("submit", "Submit a new task to the orchestrator");
  command.arg(Arg::positional("name").value_name_("NAME").required_().help_("Task name"));
  command.arg(Arg::option("description").short_('d').long_("description").value_name_("DESCRIPTION")
                  .help_("Task description"));
  command.arg(Arg::option("task_type").short_('t').long_("task-type").value_name_("TASK_TYPE").default_("implement")
                  .help_("Task type (plan, implement, test, review, debug, research, deliberation)"));
  // Here -p means priority, while in start, run and prompt it means path. Adding project_path() to
  // this command would make the two short names collide.
  command.arg(Arg::option("priority").short_('p').long_("priority").value_name_("PRIORITY").default_("normal")
                  .help_("Priority (low, normal, high, critical)"));
  // Kept as one string; the comma-separated list isn't split by the grammar or by the reader.
  command.arg(Arg::option("depends_on").long_("depends-on").value_name_("DEPENDS_ON")
                  .help_("Dependencies (comma-separated task IDs)"));
  command.arg(Arg::option("input").long_("input").value_name_("INPUT").help_("Input JSON"));
  return command;
}

Command status_command() {
  Command command("status", "Show task status");
  // Not marked required, so `cvn agent status` alone parses and leaves task_id empty, the case the
  // help text describes as showing all.
  command.arg(Arg::positional("task_id").value_name_("TASK_ID").help_("Task ID (optional, shows all if not provided)"));
  command.arg(Arg::flag("history").long_("history").help_("Show detailed state history"));
  return command;
}

Command worker_command() {
  Command command("worker", "Start a worker process to claim and execute tasks");
  command.arg(Arg::option("id").short_('i').long_("id").value_name_("ID").help_("Worker ID"));
  // Parsed as U64 and read back as std::uint64_t. The default "1" repeats the initialiser in
  // agent::Worker, so keep the two equal.
  command.arg(Arg::option("concurrency").long_("concurrency").type_(ValueType::U64).value_name_("CONCURRENCY")
                  .default_("1").help_("Maximum concurrent tasks"));
  command.arg(Arg::option("types").long_("types").value_name_("TYPES").help_("Task types to handle (comma-separated)"));
  return command;
}

// Internal linkage lets this function and prompt_command share names with the top-level commands
// that the command table refers to. Including a header that declares cli::list_command here would
// make the call in agent_command ambiguous.
Command list_command() {
  Command command("list", "List all tasks");
  command.arg(Arg::option("state").short_('s').long_("state").value_name_("STATE")
                  .help_("Filter by state (created, pending, ready, in_progress, completed, failed)"));
  command.arg(Arg::option("agent").long_("agent").value_name_("AGENT").help_("Show only tasks for this agent"));
  return command;
}

Command health_command() {
  Command command("health", "Run health checks on the orchestrator");
  command.arg(Arg::flag("fix").long_("fix").help_("Fix detected issues automatically"));
  return command;
}

Command run_command() {
  Command command("run", "Run an OpenHands autonomous agent preset");
  // "list" is an ordinary value of this argument, not a nested command, so it arrives in
  // Run::preset like any preset name.
  command.arg(Arg::positional("preset").value_name_("PRESET").required_()
                  .help_("Preset name (lint-fix, dead-code, doc-gen, review, knowledge-crawl, test-gaps) or \"list\" "
                         "to show all presets"));
  command.arg(project_path());
  command.arg(model_override());
  command.arg(Arg::flag("dry_run").long_("dry-run").help_("Preview prompt without running"));
  command.arg(Arg::option("output").short_('o').long_("output").type_(ValueType::Path).value_name_("OUTPUT")
                  .help_("Save results to file"));
  return command;
}

// Takes the same path, model and dry-run arguments as run, but free text in place of a preset and
// no --output.
Command prompt_command() {
  Command command("prompt", "Run an OpenHands agent with a custom prompt");
  command.arg(Arg::positional("prompt").value_name_("PROMPT").required_().help_("Custom prompt text"));
  command.arg(project_path());
  command.arg(model_override());
  command.arg(Arg::flag("dry_run").long_("dry-run").help_("Preview without running"));
  return command;
}

Command deliberate_command() {
  Command command("deliberate", "Start a deliberation session for a task");
  command.arg(Arg::positional("task").value_name_("TASK").required_().help_("Task name or description to deliberate on"));
  // Both thresholds pass through fraction_refusal as well as the F32 type. Their defaults, 0.8 and
  // 0.75, are repeated as initialisers in agent::Deliberate.
  command.arg(Arg::option("confidence").long_("confidence").type_(ValueType::F32).value_name_("CONFIDENCE")
                  .default_("0.8").value_check_(&fraction_refusal).help_("Confidence threshold (0.0-1.0)"));
  command.arg(Arg::option("agreement").long_("agreement").type_(ValueType::F32).value_name_("AGREEMENT")
                  .default_("0.75").value_check_(&fraction_refusal).help_("Agreement threshold (0.0-1.0)"));
  // Checked as a signed number with bounds, so "-5" and "4294967296" alike
  // are refused as out of range rather than as malformed digits.
  command.arg(Arg::option("max_rounds").long_("max-rounds").type_(ValueType::I64).range(0, 4294967295LL)
                  .value_name_("MAX_ROUNDS").default_("3").help_("Maximum deliberation rounds"));
  command.arg(Arg::flag("simulate").long_("simulate").help_("Run in simulation mode (auto-generate opinions)"));
  return command;
}

}  // namespace

Command agent_command() {
  Command command("agent", "Agent orchestration system");
  // Makes a bare `cvn agent` a parse error, which is why read_agent can ask for the nested matches
  // with subcommand_or_fail.
  command.subcommand_required_();
  command.subcommand(start_command());
  command.subcommand(submit_command());
  command.subcommand(status_command());
  command.subcommand(worker_command());
  command.subcommand(list_command());
  command.subcommand(health_command());
  command.subcommand(run_command());
  command.subcommand(prompt_command());
  command.subcommand(deliberate_command());
  return command;
}

// Compares the matched word with each declared one and returns that record, which converts to the
// variant alternative of its type. A new nested command needs a builder, a line in agent_command,
// an alternative in AgentCommand and a branch here; without the branch its word runs into the
// final throw.
AgentCommand read_agent_command(const Matches& m) {
  const std::string& word = m.command_name;
  if (word == "start") return agent::Start{.path = m.path_or_fail("path"), .wal_dir = m.path("wal_dir")};
  if (word == "submit")
    return agent::Submit{.name = m.text_or_fail("name"),
                         .description = m.text("description"),
                         .task_type = m.text_or_fail("task_type"),
                         .priority = m.text_or_fail("priority"),
                         .depends_on = m.text("depends_on"),
                         .input = m.text("input")};
  if (word == "status") return agent::Status{.task_id = m.text("task_id"), .history = m.flag("history")};
  if (word == "worker")
    return agent::Worker{.id = m.text("id"),
                         .concurrency = m.number_or_fail<std::uint64_t>("concurrency"),
                         .types = m.text("types")};
  if (word == "list") return agent::List{.state = m.text("state"), .agent = m.text("agent")};
  if (word == "health") return agent::Health{.fix = m.flag("fix")};
  if (word == "run")
    return agent::Run{.preset = m.text_or_fail("preset"),
                      .path = m.path_or_fail("path"),
                      .model = m.text("model"),
                      .dry_run = m.flag("dry_run"),
                      .output = m.path("output")};
  if (word == "prompt")
    return agent::Prompt{.prompt = m.text_or_fail("prompt"),
                         .path = m.path_or_fail("path"),
                         .model = m.text("model"),
                         .dry_run = m.flag("dry_run")};
  // The range set in deliberate_command ends at 4294967295, the largest std::uint32_t, so the
  // narrowing cast of max_rounds loses nothing. Widening that range would let larger values wrap.
  if (word == "deliberate")
    return agent::Deliberate{.task = m.text_or_fail("task"),
                             .confidence = m.number_or_fail<float>("confidence"),
                             .agreement = m.number_or_fail<float>("agreement"),
                             // The grammar bounds it to 0..=4294967295; read
                             // signed so "-0" converts like any other zero.
                             .max_rounds = static_cast<std::uint32_t>(m.number_or_fail<std::int64_t>("max_rounds")),
                             .simulate = m.flag("simulate")};
  // Only a word the grammar above declares reaches here; anything else means
  // the grammar and this reader went out of step.
  throw MissingArgument(word);
}

// Passes the nested level on, since the ids belong to the nested command and not to `agent`
// itself. A MissingArgument thrown below passes through here and becomes an error stop in
// Args::try_parse.
cmd::Agent read_agent(const Matches& matches) {
  // The parser refuses `cvn agent` alone before any reader runs.
  return {.command = read_agent_command(matches.subcommand_or_fail())};
}

}  // namespace cli
