// Numbering texts in order of first appearance: the file-level cycle
// search works on numbers and copies a path only when it prints it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace handlers_analysis {

// The text's number when known; otherwise appends a copy to `texts`,
// records it under the list's former length and returns that number.
std::uint32_t intern_string(std::unordered_map<std::string, std::uint32_t>& numbers, std::vector<std::string>& texts,
                            std::string_view text);

}  // namespace handlers_analysis
