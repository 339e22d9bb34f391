#include "cli/commands/remote_commands.h"

#include "cli/commands/nested_group_reader.h"

namespace cli {
namespace {

// No credential is built in: without --token requests go without one, and
// the help must not promise a stored default.
Command set_command() {
  Command command("set",
                  "Set the remote URL. Pass `--token` to store the auth credential sent with every request; "
                  "without it, requests carry none");
  command.arg(Arg::positional("url").required_());
  command.arg(Arg::option("token").long_from_id());
  return command;
}

Command enable_command() {
  Command command("enable",
                  "Opt this machine in to dashboard-driven shell execution. Off by default; writes "
                  "`~/.cvn/remote/enrolled.json` after typed consent");
  command.arg(Arg::flag("yes").long_from_id().help_("Skip the interactive confirm (still prints the disclosure)"));
  command.arg(Arg::flag("read_only").long_from_id().help_(
      "Enroll in least-privilege read-only mode: the dashboard may run only read tools (no shell, no file edits)"));
  return command;
}

// Each reader throws MissingArgument for a value the grammar guarantees.
// Nothing when the name is none of the group's commands.
std::optional<RemoteCommand> read_named(const Matches& sub) {
  const std::string& name = sub.command_name;
  if (name == "get") return remote::Get{};
  if (name == "set") return remote::Set{.url = sub.text_or_fail("url"), .token = sub.text("token")};
  if (name == "clear") return remote::Clear{};
  if (name == "test") return remote::Test{};
  if (name == "enable") return remote::Enable{.yes = sub.flag("yes"), .read_only = sub.flag("read_only")};
  if (name == "disable") return remote::Disable{};
  if (name == "status") return remote::Status{};
  return std::nullopt;
}

}  // namespace

Command remote_command() {
  Command command("remote", "Manage the cortex remote that `cvn signal` / `cvn absorb` talk to");
  command.subcommand_required_();
  command.subcommand(Command("get", "Show the current remote"));
  command.subcommand(set_command());
  command.subcommand(Command(
      "clear", "Wipe the remote config. `cvn signal` / `cvn absorb` will refuse to run until a new remote is set"));
  command.subcommand(Command("test",
                             "Probe the remote — call `/health` then `/product/scheduler/status`; the second call "
                             "carries the remote's credential, confirming auth works end to end"));
  command.subcommand(enable_command());
  command.subcommand(Command("disable", "Opt this machine out and remove the enrollment marker. Idempotent"));
  command.subcommand(Command("status", "Print enrolled / not enrolled"));
  return command;
}

std::expected<RemoteCommand, std::string> read_remote_command(const Matches& group) {
  return read_nested_or_error<RemoteCommand>(group, &read_named);
}

cmd::Remote read_remote(const Matches& matches) { return {read_nested_or_throw<RemoteCommand>(matches, &read_named)}; }

}  // namespace cli
