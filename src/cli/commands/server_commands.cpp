#include "cli/commands/server_commands.h"

namespace cli {
namespace {

constexpr const char* kCompressHelp = "Compression mode (none, toon, summarize, smart, minify)";

Arg path_option(std::string help) {
  return Arg::option("path").short_('p').long_("path").type_(ValueType::Path).value_name_("PATH").default_(".")
      .help_(std::move(help));
}

Command prompt_list_command() { return Command("list", "List shipped prompt components"); }

Command prompt_run_command() {
  Command command("run", "Render a single component for a target symbol; prints Markdown to stdout");
  command.arg(Arg::positional("name").value_name_("NAME").required_()
                  .help_("Component name (see `cvn prompt list`)"));
  command.arg(Arg::positional("target").value_name_("TARGET").required_()
                  .help_("Symbol the component is about (function/class/method name)"));
  command.arg(path_option("Project directory"));
  return command;
}

prompt::Run read_prompt_run(const Matches& matches) {
  return {.name = matches.text_or_fail("name"),
          .target = matches.text_or_fail("target"),
          .path = matches.path_or_fail("path")};
}

}  // namespace

Command list_command() { return Command("list", "List known projects"); }

cmd::List read_list(const Matches&) { return {}; }

Command forget_command() {
  Command command("forget", "Remove a project from the registry");
  command.arg(Arg::positional("project").value_name_("PROJECT").required_().help_("Project name, path, or index"));
  return command;
}

cmd::Forget read_forget(const Matches& matches) { return {.project = matches.text_or_fail("project")}; }

Command mcp_command() {
  Command command("mcp", "Start MCP server for AI assistant integration");
  command.arg(Arg::positional("path").type_(ValueType::Path).value_name_("PATH").default_(".")
                  .help_("Directory of the project (default: current directory)"));
  command.arg(Arg::option("path_flag").short_('p').long_("path-flag").type_(ValueType::Path).value_name_("PATH")
                  .hidden_()
                  .help_("Same as the positional PATH; kept for back-compat with `claude mcp add` configs that pass "
                         "`-p .`. Hidden from help"));
  command.arg(Arg::option("compress").long_("compress").value_name_("COMPRESS")
                  .help_(std::string(kCompressHelp) + "; without it CV_COMPRESS decides (smart when unset)"));
  command.arg(Arg::flag("no_watch").long_("no-watch")
                  .help_("Skip the auto-index pass on startup. Useful in headless / CI environments where the "
                         "project tree is mounted read-only or likely to churn under the MCP (worktree swaps, "
                         "container rebuilds). The graph is whatever the previous run left behind"));
  command.arg(Arg::flag("supervised").long_("supervised").hidden_()
                  .help_("Internal flag — set by the supervisor when spawning the real server process. Disables "
                         "the supervisor loop so we don't nest"));
  return command;
}

cmd::Mcp read_mcp(const Matches& matches) {
  return {.path = matches.path_or_fail("path"),
          .path_flag = matches.path("path_flag"),
          .compress = matches.text("compress"),
          .no_watch = matches.flag("no_watch"),
          .supervised = matches.flag("supervised")};
}

Command daemon_command() {
  Command command("daemon", "Manage the background daemon (one shared MCP process per project)");
  command.arg(Arg::positional("action").value_name_("ACTION").default_("status")
                  .help_("Action: start | stop | status"));
  command.arg(path_option("Project directory (daemon runs against this root)"));
  command.arg(Arg::flag("no_watch").long_("no-watch").help_("Skip auto-index on daemon startup"));
  return command;
}

cmd::Daemon read_daemon(const Matches& matches) {
  return {.action = matches.text_or_fail("action"),
          .path = matches.path_or_fail("path"),
          .no_watch = matches.flag("no_watch")};
}

Command install_command() {
  Command command("install", "Install MCP server into Claude Code");
  command.arg(Arg::flag("global").long_("global").help_("Install globally for all projects"));
  command.arg(Arg::option("redis_port").long_("redis-port").type_(ValueType::U16).value_name_("REDIS_PORT")
                  .default_("6381").help_("Graph service port (shared backend only)"));
  command.arg(Arg::option("compress").long_("compress").value_name_("COMPRESS").default_("smart").help_(kCompressHelp));
  return command;
}

cmd::Install read_install(const Matches& matches) {
  return {.global = matches.flag("global"),
          .redis_port = matches.number_or_fail<std::uint16_t>("redis_port"),
          .compress = matches.text_or_fail("compress")};
}

Command uninstall_command() {
  Command command("uninstall", "Uninstall MCP server from Claude Code (with --global, from every other client's user settings too)");
  command.arg(Arg::flag("global").long_("global").help_("Uninstall from global config and from the other clients cvn register wrote"));
  return command;
}

cmd::Uninstall read_uninstall(const Matches& matches) { return {.global = matches.flag("global")}; }

Command register_command() {
  Command command("register", "Register cvn as an MCP server in ~/.claude.json (idempotent). Touches only the MCP wiring — does NOT create .cvn/ or CLAUDE.md. Useful when ~/.claude.json was wiped, in CI sanity checks, or after installing a new cvn binary on a host that already has indexed projects. Equivalent invocation: `cvn mcp register`");
  command.hidden_();
  return command;
}

cmd::Register read_register(const Matches&) { return {}; }

Command doctor_command() {
  Command command("doctor", "Diagnose broken MCP wiring: client configs, cvn binary, index, stale pidfile/daemon socket, Claude Code scope conflicts. One line per check (PASS/WARN/FAIL/SKIP); exits non-zero on any FAIL");
  command.arg(path_option("Project directory to check"));
  return command;
}

cmd::Doctor read_doctor(const Matches& matches) { return {.path = matches.path_or_fail("path")}; }

Command kill_command() {
  Command command("kill", "Kill the MCP server process for a project");
  command.arg(path_option("Directory of the project"));
  command.arg(Arg::flag("all").long_("all").help_("Kill all projects' MCP instances"));
  return command;
}

cmd::Kill read_kill(const Matches& matches) {
  return {.path = matches.path_or_fail("path"), .all = matches.flag("all")};
}

Command guard_command() {
  Command command("guard", "Intercept built-in tool calls and redirect to Corvane MCP tools");
  command.arg(Arg::flag("off").long_("off").help_("Remove corvane hooks from .claude/settings.json"));
  command.arg(Arg::flag("status").long_("status").help_("Show which tools are currently blocked"));
  return command;
}

cmd::Guard read_guard(const Matches& matches) {
  return {.off = matches.flag("off"), .status = matches.flag("status")};
}

Command hooks_command() {
  Command command("hooks", "Install memory-discipline hooks into global ~/.claude/settings.json. Enforces code_memory recall/save discipline across all sessions");
  command.arg(Arg::flag("off").long_("off").help_("Remove corvane memory hooks from ~/.claude/settings.json"));
  command.arg(Arg::flag("status").long_("status").help_("Show which hooks are currently active"));
  return command;
}

cmd::Hooks read_hooks(const Matches& matches) {
  return {.off = matches.flag("off"), .status = matches.flag("status")};
}

Command tools_command() { return Command("tools", "List all available MCP tools"); }

cmd::Tools read_tools(const Matches&) { return {}; }

Command prompt_command() {
  Command command("prompt", "Render or list project-aware prompt components");
  command.long_about_(
      "Render or list project-aware prompt components.\n\n"
      "Prompt components are Markdown templates with {{slots}} that auto-fill from the call graph (callers, "
      "callees, body, tests, etc.). The output is meant to be piped or pasted directly into an AI coding "
      "assistant.");
  command.subcommand_required_();
  command.subcommand(prompt_list_command());
  command.subcommand(prompt_run_command());
  return command;
}

cmd::Prompt read_prompt(const Matches& matches) {
  const Matches& nested = matches.subcommand_or_fail();
  if (nested.command_name == "run") return {.command = read_prompt_run(nested)};
  if (nested.command_name == "list") return {.command = prompt::List{}};
  throw MissingSubcommand();
}

}  // namespace cli
