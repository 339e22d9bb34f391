// Grammar of the server, client and project-registry commands:
// the declarations handed to the parser and the records read back from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::cmd {

struct List {};
struct Forget {};
struct Mcp {};
struct Daemon {};
struct Install {};
struct Uninstall {};
struct Register {};
struct Doctor {};
struct Kill {};
struct Guard {};
struct Hooks {};
struct Tools {};
struct Prompt {};

}  // namespace cli::cmd

namespace cli {

Command list_command();
cmd::List read_list(const Matches& matches);
Command forget_command();
cmd::Forget read_forget(const Matches& matches);
Command mcp_command();
cmd::Mcp read_mcp(const Matches& matches);
Command daemon_command();
cmd::Daemon read_daemon(const Matches& matches);
Command install_command();
cmd::Install read_install(const Matches& matches);
Command uninstall_command();
cmd::Uninstall read_uninstall(const Matches& matches);
Command register_command();
cmd::Register read_register(const Matches& matches);
Command doctor_command();
cmd::Doctor read_doctor(const Matches& matches);
Command kill_command();
cmd::Kill read_kill(const Matches& matches);
Command guard_command();
cmd::Guard read_guard(const Matches& matches);
Command hooks_command();
cmd::Hooks read_hooks(const Matches& matches);
Command tools_command();
cmd::Tools read_tools(const Matches& matches);
Command prompt_command();
cmd::Prompt read_prompt(const Matches& matches);

}  // namespace cli
