// The Levenshtein distance between two texts, counted in code points, for
// the "did you mean" suggestions of names a caller mistyped (tools, tool
// arguments). Bytes that do not decode as UTF-8 count as one each. Pure.
#pragma once

#include <cstddef>
#include <string_view>

namespace base {

std::size_t edit_distance(std::string_view a, std::string_view b);

}  // namespace base
