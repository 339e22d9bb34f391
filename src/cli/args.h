// The parsed command line of cvn: the optional command and the top-level
// options that stand before the command word. Built once at start-up.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/program_version.h"
#include "cli/cli_command.h"
#include "cli/parser/command.h"
#include "cli/parser/parse.h"

namespace cli {

inline constexpr const char* kProgramName = "cvn";
inline constexpr const char* kVersion = base::kProgramVersion;
inline constexpr const char* kAbout = "Corvane — code graph + MCP server for AI coding assistants";

struct Args {
  std::optional<CliCommand> command;
  std::optional<std::filesystem::path> path;
  std::string redis_host = "localhost";
  std::uint16_t redis_port = 6381;
  std::optional<std::string> graph_name;
  std::uint64_t flush_interval_ms = 100;
  bool verbose = false;

  // Parses the process's arguments. Help and version requests print to
  // standard output and exit 0; parse errors print to standard error and
  // exit 2. Only returns with a parsed command line.
  static Args parse(int argc, char** argv);

  // The same without printing or exiting: `args` excludes the program name.
  static std::expected<Args, ParseStop> try_parse(const std::vector<std::string>& args,
                                                  const std::string& bin_name = kProgramName);

  // The whole grammar: the top-level command with every command under it.
  static Command command_definition();
};

}  // namespace cli
