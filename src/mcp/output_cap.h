// The byte cap on a tool's text, applied after compression: a longer text is
// cut on a character boundary, back to its last line break when one lies
// before the cut, and ends with a note of how much was shown.
#pragma once

#include <cstdint>
#include <string>

namespace mcp {

// `text` when its UTF-8 length is at most `max_bytes`; otherwise the kept
// part followed by "\n\n--- OUTPUT TRUNCATED ({shown} chars shown of
// {total}) --- Use more specific queries to reduce output.".
std::string apply_output_cap(std::string text, std::uint64_t max_bytes);

}  // namespace mcp
