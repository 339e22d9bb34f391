// Small text helpers shared by every layer.
#pragma once

#include <string>
#include <string_view>

namespace base {

bool is_valid_utf8(std::string_view text);

// Removes leading and trailing ASCII white space.
std::string_view trim(std::string_view text);

// Decodes as UTF-8, replacing each invalid sequence with U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace base
