#include "cli/commands/plan_commands.h"

#include <optional>

#include <fmt/format.h>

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

std::expected<PlanCommand, std::string> read_plan_command(const Matches& group) {
  const Matches* sub = group.subcommand();
  if (!sub) return std::unexpected(std::string("a subcommand is required but one was not provided"));
  if (auto command = read_named(*sub)) return std::move(*command);
  return std::unexpected(fmt::format("the subcommand '{}' wasn't recognized", sub->command_name));
}

cmd::Plan read_plan(const Matches& matches) {
  // The parser rules out a missing or unknown nested command before any
  // reader runs; reaching either here is a grammar fault.
  auto command = read_named(matches.subcommand_or_fail());
  if (!command) throw MissingSubcommand();
  return {std::move(*command)};
}

}  // namespace cli
