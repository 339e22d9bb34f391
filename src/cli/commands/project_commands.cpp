#include "cli/commands/project_commands.h"

namespace cli {

Command watch_command() {
  Command command("watch", "Watch a directory and build the code graph");
  return command;
}

cmd::Watch read_watch(const Matches&) { return {}; }

Command hook_command() {
  Command command("hook", "Internal: native hook handlers invoked from .claude/settings.json. Reads the Claude Code hook JSON on stdin, writes the decision JSON on stdout. Dependency-free replacement for the old python3 hook scripts");
  command.hidden_();
  command.arg(Arg::positional("name").value_name_("NAME").required_()
                  .help_("Which hook: ban-memory | precompact | recall-nudge | save-nudge | block"));
  command.arg(Arg::positional("rest").value_name_("REST").trailing_()
                  .help_("Trailing marker/args (ignored) — kept in the command for hook detection"));
  return command;
}

cmd::Hook read_hook(const Matches& matches) {
  return {.name = matches.text_or_fail("name"), .rest = matches.texts("rest")};
}

Command init_command() {
  Command command("init", "Initialize a new project configuration");
  return command;
}

cmd::Init read_init(const Matches&) { return {}; }

Command skills_command() {
  Command command("skills", "Write/refresh cvn's shipped skills + slash commands in this project's .claude/");
  command.subcommand_required_();
  return command;
}

cmd::Skills read_skills(const Matches&) { return {}; }

Command stats_command() {
  Command command("stats", "Show graph statistics");
  return command;
}

cmd::Stats read_stats(const Matches&) { return {}; }

Command export_command() {
  Command command("export", "Export the code graph to a JSON file");
  return command;
}

cmd::Export read_export(const Matches&) { return {}; }

Command import_command() {
  Command command("import", "Import a code graph from a JSON file");
  return command;
}

cmd::Import read_import(const Matches&) { return {}; }

}  // namespace cli
