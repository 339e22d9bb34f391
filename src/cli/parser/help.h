// Help, usage and error texts of the command-line parser.
#pragma once

#include <string>
#include <vector>

#include "cli/parser/command.h"

namespace cli {

// The chain from the root command down to the command being described.
using CommandPath = std::vector<const Command*>;

// The `help` command every group offers, described as a command of its own
// so that `cvn help --help` has a help text like any other command.
const Command& help_command_description();

std::string render_usage(const CommandPath& path, const std::string& bin_name);
// `long_form` is `--help`: the long descriptions where they exist.
std::string render_help(const CommandPath& path, const std::string& bin_name, bool long_form);
std::string render_error(const CommandPath& path, const std::string& bin_name, const std::string& message);

}  // namespace cli
