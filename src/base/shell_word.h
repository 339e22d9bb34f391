// Text as one word of a POSIX shell line, for the commands cvn writes
// into hook settings, agent launch lines and the hints it prints.
#pragma once

#include <string>
#include <string_view>

namespace base {

// In single quotes, each single quote inside written as '\''.
std::string shell_quoted(std::string_view text);

// The text unchanged when the shell keeps it as one word without quotes
// (letters, digits and - _ . / : @ + , =), else shell_quoted: a hint that
// names a book or a file stays readable and still pastes as one argument.
std::string shell_word(std::string_view text);

}  // namespace base
