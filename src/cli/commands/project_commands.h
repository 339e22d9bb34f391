// Grammar of the project and index commands: watch, hook, init, skills, stats, export, import:
// the declarations handed to the parser and the records read back from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::cmd {

struct Watch {};
struct Hook {
  std::string name;
  std::vector<std::string> rest;
};
struct Init {};
struct Skills {};
struct Stats {};
struct Export {};
struct Import {};

}  // namespace cli::cmd

namespace cli {

Command watch_command();
cmd::Watch read_watch(const Matches& matches);
Command hook_command();
cmd::Hook read_hook(const Matches& matches);
Command init_command();
cmd::Init read_init(const Matches& matches);
Command skills_command();
cmd::Skills read_skills(const Matches& matches);
Command stats_command();
cmd::Stats read_stats(const Matches& matches);
Command export_command();
cmd::Export read_export(const Matches& matches);
Command import_command();
cmd::Import read_import(const Matches& matches);

}  // namespace cli
