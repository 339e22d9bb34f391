// The byte cap on a tool's text, applied after compression: a longer text is
// cut on a character boundary, back to its last line break when one lies
// in the second half of what fits, and ends with a note of how much was
// shown. Cutting back to a break that lies early would throw away nearly
// everything a long line holds (a one-line note of megabytes showed its
// heading only), so such a line is cut inside and the note says where.
#pragma once

#include <cstdint>
#include <string>

namespace mcp {

// `text` when its UTF-8 length is at most `max_bytes`; otherwise the kept
// part followed by "\n\n--- OUTPUT TRUNCATED ({shown} chars shown of
// {total}) --- Use more specific queries to reduce output.". When the last
// kept line is cut inside, the parentheses go on with "; its last line is
// cut after {k} of its {n} bytes".
std::string apply_output_cap(std::string text, std::uint64_t max_bytes);

}  // namespace mcp
