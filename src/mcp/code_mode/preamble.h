// The script preamble of code mode: evaluated before every script, it turns
// the one host function `__cvn_call` into the `cvn` object with a wrapper per
// row of the wrapper table, `cvn.call` and `cvn.search`.
#pragma once

#include <string>

namespace mcp {

// Built anew for each run; every line ends with a line feed.
std::string build_code_mode_preamble();

}  // namespace mcp
