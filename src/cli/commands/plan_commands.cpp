/*
 * Declares the plan group with its one nested command and reads it back through a single name
 * lookup, read_named. Both public readers share that lookup and differ only in how they report a
 * failure: one returns a text, the other throws.
 */
#include "cli/commands/plan_commands.h"

#include "cli/commands/nested_group_reader.h"

#include <optional>

namespace cli {
namespace {

Command state_dump_command() {
  Command command("state-dump", "Dump .cvn/state.json to stdout");
  command.arg(Arg::flag("human_stranded").long_from_id().help_(
      "If pending_notifications is non-empty, print a human-readable warning block; exit 0 either way"));
  return command;
}

// Nothing when the name is none of the group's commands.
std::optional<PlanCommand> read_named(const Matches& sub) {
  // A further nested command needs a branch here, an alternative in PlanCommand and a subcommand()
  // call in plan_command().
  if (sub.command_name == "state-dump") return plan::StateDump{.human_stranded = sub.flag("human_stranded")};
  return std::nullopt;
}

}  // namespace

Command plan_command() {
  Command command("plan", "Plan observability utilities");
  command.hidden_();
  command.subcommand_required_();
  command.subcommand(state_dump_command());
  return command;
}

// With an unknown name such as `foo`, read_named gives nullopt and the caller gets "the subcommand
// 'foo' wasn't recognized".
std::expected<PlanCommand, std::string> read_plan_command(const Matches& group) {
  return read_nested_or_error<PlanCommand>(group, &read_named);
}

cmd::Plan read_plan(const Matches& matches) { return {read_nested_or_throw<PlanCommand>(matches, &read_named)}; }

}  // namespace cli
