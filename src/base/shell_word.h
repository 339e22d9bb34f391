// Text as one word of a POSIX shell line, for the commands cvn writes
// into hook settings, agent launch lines and the hints it prints.
#pragma once

#include <string>
#include <string_view>

namespace base {

// In single quotes, each single quote inside written as '\''.
std::string shell_quoted(std::string_view text);

}  // namespace base
