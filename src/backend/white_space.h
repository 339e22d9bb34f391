// Unicode white space (the White_Space property) for the backend's text
// helpers, which must treat a no-break space or an ideographic space like a
// blank. Pure; safe from any thread.
#pragma once

#include <string_view>

namespace backend {

bool is_unicode_white_space(char32_t c);

// The text without leading and trailing Unicode white space; bytes that are
// not UTF-8 count as other characters.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace backend
