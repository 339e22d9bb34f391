// Drops texts that hold nothing but white space, for optional settings and
// arguments where a blank value means "not given".
#pragma once

#include <optional>
#include <string>

namespace backend {

// The text unchanged (untrimmed) when it holds a character that is not
// Unicode white space; nothing otherwise.
std::optional<std::string> non_blank(std::optional<std::string> text);

}  // namespace backend
