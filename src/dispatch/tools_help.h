// `cvn tools`: a hand-written overview of the MCP tools and a few related
// commands, for a human reader. It is deliberately not generated from the
// tool catalogue that `tools/list` serves and names only a selection.
#pragma once

#include <string_view>

namespace main {

// The overview as printed (each line ends with a line feed).
std::string_view tools_help_text();

// Prints the overview on standard output; reads nothing and cannot fail.
void print_tools_help();

}  // namespace main
