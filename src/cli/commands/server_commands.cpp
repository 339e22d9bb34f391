#include "cli/commands/server_commands.h"

namespace cli {

Command list_command() {
  Command command("list", "List known projects");
  return command;
}

cmd::List read_list(const Matches&) { return {}; }

Command forget_command() {
  Command command("forget", "Remove a project from the registry");
  return command;
}

cmd::Forget read_forget(const Matches&) { return {}; }

Command mcp_command() {
  Command command("mcp", "Start MCP server for AI assistant integration");
  return command;
}

cmd::Mcp read_mcp(const Matches&) { return {}; }

Command daemon_command() {
  Command command("daemon", "Manage the background daemon (one shared MCP process per project)");
  return command;
}

cmd::Daemon read_daemon(const Matches&) { return {}; }

Command install_command() {
  Command command("install", "Install MCP server into Claude Code");
  return command;
}

cmd::Install read_install(const Matches&) { return {}; }

Command uninstall_command() {
  Command command("uninstall", "Uninstall MCP server from Claude Code");
  return command;
}

cmd::Uninstall read_uninstall(const Matches&) { return {}; }

Command register_command() {
  Command command("register", "Register cvn as an MCP server in ~/.claude.json (idempotent). Touches only the MCP wiring — does NOT create .cvn/ or CLAUDE.md. Useful when ~/.claude.json was wiped, in CI sanity checks, or after installing a new cvn binary on a host that already has indexed projects. Equivalent invocation: `cvn mcp register`");
  command.hidden_();
  return command;
}

cmd::Register read_register(const Matches&) { return {}; }

Command doctor_command() {
  Command command("doctor", "Diagnose broken MCP wiring: client configs, cvn binary, index, stale pidfile/daemon socket, Claude Code scope conflicts. One line per check (PASS/WARN/FAIL/SKIP); exits non-zero on any FAIL");
  return command;
}

cmd::Doctor read_doctor(const Matches&) { return {}; }

Command kill_command() {
  Command command("kill", "Kill the MCP server process for a project");
  return command;
}

cmd::Kill read_kill(const Matches&) { return {}; }

Command guard_command() {
  Command command("guard", "Intercept built-in tool calls and redirect to Corvane MCP tools");
  return command;
}

cmd::Guard read_guard(const Matches&) { return {}; }

Command hooks_command() {
  Command command("hooks", "Install memory-discipline hooks into global ~/.claude/settings.json. Enforces code_memory recall/save discipline across all sessions");
  return command;
}

cmd::Hooks read_hooks(const Matches&) { return {}; }

Command tools_command() {
  Command command("tools", "List all available MCP tools");
  return command;
}

cmd::Tools read_tools(const Matches&) { return {}; }

Command prompt_command() {
  Command command("prompt", "Render or list project-aware prompt components");
  command.subcommand_required_();
  return command;
}

cmd::Prompt read_prompt(const Matches&) { return {}; }

}  // namespace cli
