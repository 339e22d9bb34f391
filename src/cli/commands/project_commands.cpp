/*
 * Declares seven project and index commands and reads their matches back into records. Each
 * builder is followed by its reader, and the two agree on argument ids, not on the spelling of the
 * options. Arguments that are required or have a default are read with an `_or_fail` lookup; the
 * rest become optionals, vectors or flags. The skills group goes one level deeper: its reader
 * first picks the nested matches and reads the arguments from those.
 */
#include "cli/commands/project_commands.h"

namespace cli {
namespace {

Command skills_sync_command() {
  Command command("sync", "Write any missing skills/commands into <project>/.claude/ (use --force to refresh existing)");
  command.arg(Arg::option("path").short_('p').long_("path").type_(ValueType::Path).value_name_("PATH").default_("."));
  command.arg(Arg::flag("force").short_('f').long_("force"));
  return command;
}

// Expects the matches of `sync` itself, not those of the surrounding skills group, because `path`
// and `force` are declared on the nested command.
skills::Sync read_skills_sync(const Matches& matches) {
  return {.path = matches.path_or_fail("path"), .force = matches.flag("force")};
}

}  // namespace

Command watch_command() {
  Command command("watch", "Watch a directory and build the code graph");
  // Being required, `path` needs no default, and read_watch can use path_or_fail.
  command.arg(Arg::positional("path").type_(ValueType::Path).value_name_("PATH").required_()
                  .help_("Directory to watch"));
  return command;
}

cmd::Watch read_watch(const Matches& matches) { return {.path = matches.path_or_fail("path")}; }

Command hook_command() {
  Command command("hook", "Internal: native hook handlers invoked from .claude/settings.json. Reads the Claude Code hook JSON on stdin, writes the decision JSON on stdout. Dependency-free replacement for the old python3 hook scripts");
  command.hidden_();
  command.arg(Arg::positional("name").value_name_("NAME").required_()
                  .help_("Which hook: ban-memory | precompact | recall-nudge | save-nudge | block"));
  // Declared after `name`, so the first word is the hook's name and what follows is collected
  // here: `hook block a b` gives name "block" and rest {"a", "b"}.
  command.arg(Arg::positional("rest").value_name_("REST").trailing_()
                  .help_("Trailing marker/args (ignored) — kept in the command for hook detection"));
  return command;
}

cmd::Hook read_hook(const Matches& matches) {
  return {.name = matches.text_or_fail("name"), .rest = matches.texts("rest")};
}

Command init_command() {
  Command command("init", "Initialize a new project configuration");
  command.arg(Arg::positional("path").type_(ValueType::Path).value_name_("PATH").default_(".")
                  .help_("Directory to initialize"));
  command.arg(Arg::option("name").short_('n').long_("name").value_name_("NAME").help_("Project name"));
  command.arg(Arg::flag("force").short_('f').long_("force").help_("Force overwrite existing CLAUDE.md"));
  command.arg(Arg::option("backend").long_("backend").value_name_("BACKEND").default_("local")
                  .help_("Graph backend: \"local\" (default, embedded, zero-install) or \"shared\" "
                         "(server-backed, enables the web dashboard)"));
  return command;
}

// The bare command gives path ".", no name, force false and backend "local". Only `name` is
// optional in the record, since it alone takes a value without having a default to fall back on.
cmd::Init read_init(const Matches& matches) {
  return {.path = matches.path_or_fail("path"),
          .name = matches.text("name"),
          .force = matches.flag("force"),
          .backend = matches.text_or_fail("backend")};
}

Command skills_command() {
  Command command("skills", "Write/refresh cvn's shipped skills + slash commands in this project's .claude/");
  command.subcommand_required_();
  command.subcommand(skills_sync_command());
  return command;
}

// The name is compared even though the group has one nested command, so one added to
// skills_command() without a branch here throws instead of being read as `sync`. Such an addition
// also needs its own alternative in SkillsCommand.
cmd::Skills read_skills(const Matches& matches) {
  const Matches& nested = matches.subcommand_or_fail();
  if (nested.command_name != "sync") throw MissingSubcommand();
  return {.command = read_skills_sync(nested)};
}

Command stats_command() {
  Command command("stats", "Show graph statistics");
  command.arg(Arg::option("path").short_('p').long_("path").type_(ValueType::Path).value_name_("PATH").default_(".")
                  .help_("Directory of the project"));
  return command;
}

cmd::Stats read_stats(const Matches& matches) { return {.path = matches.path_or_fail("path")}; }

Command export_command() {
  Command command("export", "Export the code graph to a JSON file");
  command.arg(Arg::option("path").short_('p').long_("path").type_(ValueType::Path).value_name_("PATH").default_(".")
                  .help_("Directory of the project"));
  command.arg(Arg::option("output").short_('o').long_("output").type_(ValueType::Path).value_name_("OUTPUT")
                  .help_("Output file path"));
  return command;
}

// `output` has no default in the grammar. When it is omitted the record holds nullopt, and the
// choice of a destination is left to the command.
cmd::Export read_export(const Matches& matches) {
  return {.path = matches.path_or_fail("path"), .output = matches.path("output")};
}

Command import_command() {
  Command command("import", "Import a code graph from a JSON file");
  command.arg(Arg::positional("input").type_(ValueType::Path).value_name_("INPUT").required_()
                  .help_("JSON file to import"));
  // The id has an underscore and the option a hyphen: users type `--graph-name`, while read_import
  // looks up "graph_name".
  command.arg(Arg::option("graph_name").short_('g').long_("graph-name").value_name_("GRAPH_NAME")
                  .help_("Graph name to import into (overrides file setting)"));
  return command;
}

// `input` is required and read with path_or_fail; an omitted graph name stays nullopt, so the
// command can tell that the file's own setting wasn't overridden.
cmd::Import read_import(const Matches& matches) {
  return {.input = matches.path_or_fail("input"), .graph_name = matches.text("graph_name")};
}

}  // namespace cli
