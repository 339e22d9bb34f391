// Grammar of the server, client and project-registry commands:
// the declarations handed to the parser and the records read back from it.
//
// Record fields carry the argument ids of the grammar, in declaration order.
// Free-text values (`compress`, `action`, prompt names) are not checked
// here: the command that uses a value judges it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

// Nested commands of the `prompt` group.
namespace cli::prompt {

struct List {
  bool operator==(const List&) const = default;
};
struct Run {
  std::string name;
  std::string target;
  std::filesystem::path path;
  bool operator==(const Run&) const = default;
};

}  // namespace cli::prompt

namespace cli {

using PromptCommand = std::variant<prompt::List, prompt::Run>;

}  // namespace cli

namespace cli::cmd {

struct List {
  bool operator==(const List&) const = default;
};
struct Forget {
  std::string project;
  bool operator==(const Forget&) const = default;
};
struct Mcp {
  std::filesystem::path path;
  // Set by old client configs that pass `-p .`; wins over `path` when given.
  std::optional<std::filesystem::path> path_flag;
  // The mode given with --compress (none included); without the option
  // CV_COMPRESS decides.
  std::optional<std::string> compress;
  bool no_watch = false;
  bool supervised = false;
  bool operator==(const Mcp&) const = default;
};
struct Daemon {
  std::string action;
  std::filesystem::path path;
  bool no_watch = false;
  bool operator==(const Daemon&) const = default;
};
struct Install {
  bool global = false;
  std::uint16_t redis_port = 0;
  std::string compress;
  bool operator==(const Install&) const = default;
};
struct Uninstall {
  bool global = false;
  bool operator==(const Uninstall&) const = default;
};
struct Register {
  bool operator==(const Register&) const = default;
};
struct Doctor {
  std::filesystem::path path;
  bool operator==(const Doctor&) const = default;
};
struct Kill {
  std::filesystem::path path;
  bool all = false;
  bool operator==(const Kill&) const = default;
};
struct Guard {
  bool off = false;
  bool status = false;
  bool operator==(const Guard&) const = default;
};
struct Hooks {
  bool off = false;
  bool status = false;
  bool operator==(const Hooks&) const = default;
};
struct Tools {
  bool operator==(const Tools&) const = default;
};
struct Prompt {
  PromptCommand command;
  bool operator==(const Prompt&) const = default;
};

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
