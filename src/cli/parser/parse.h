// Matching an argument list against a command tree.
//
// Follows the common conventions of declarative parsers: long options with
// "=" or a separate value, clustered short flags, "--" ending the options,
// nested commands, "help" words, `-h` (summary) and `--help` (full text),
// `-V`/`--version` where a version is declared. Every option may be given
// once unless it is declared repeatable.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli {

// Why parsing stopped without a result, and what to print where.
struct ParseStop {
  enum class Kind { Help, Version, Error, MissingSubcommand };
  Kind kind;
  std::string text;  // complete text, ending with a line feed

  bool to_stdout() const { return kind == Kind::Help || kind == Kind::Version; }
  int exit_status() const { return to_stdout() ? 0 : 2; }
};

// `bin_name` is the program's file name, used in usage lines.
std::expected<Matches, ParseStop> parse_arguments(const Command& root, const std::vector<std::string>& args,
                                                  const std::string& bin_name);

}  // namespace cli
