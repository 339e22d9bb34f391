// Grammar of the project and index commands: watch, hook, init, skills, stats, export, import:
// the declarations handed to the parser and the records read back from it.
//
// Record fields carry the argument ids of the grammar, in declaration order.
// Paths are taken as the operating system gave them; nothing here checks
// that they exist or interprets free-text values such as `backend`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

// Nested commands of the `skills` group.
namespace cli::skills {

struct Sync {
  std::filesystem::path path;
  bool force = false;
  bool operator==(const Sync&) const = default;
};

}  // namespace cli::skills

namespace cli {

using SkillsCommand = std::variant<skills::Sync>;

}  // namespace cli

namespace cli::cmd {

struct Watch {
  std::filesystem::path path;
  bool operator==(const Watch&) const = default;
};
struct Hook {
  std::string name;
  std::vector<std::string> rest;
  bool operator==(const Hook&) const = default;
};
struct Init {
  std::filesystem::path path;
  std::optional<std::string> name;
  bool force = false;
  std::string backend;
  bool operator==(const Init&) const = default;
};
struct Skills {
  SkillsCommand command;
  bool operator==(const Skills&) const = default;
};
struct Stats {
  std::filesystem::path path;
  bool operator==(const Stats&) const = default;
};
struct Export {
  std::filesystem::path path;
  std::optional<std::filesystem::path> output;
  bool operator==(const Export&) const = default;
};
struct Import {
  std::filesystem::path input;
  std::optional<std::string> graph_name;
  bool operator==(const Import&) const = default;
};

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
