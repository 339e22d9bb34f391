// The byte cap on a tool's text: an over-long text is cut at the last line
// break before the cap (or at the character boundary when no break is
// there) and gets a note saying how much was shown.
#pragma once

#include <cstdint>
#include <string>

namespace mcp {

std::string cap_output(std::string text, std::uint64_t max_bytes);

}  // namespace mcp
