// The diagnostic dump of a failed write script (under CV_DEBUG_DATALOG):
// the error, the script text around the failing byte and the bytes just
// before it, on standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace datalog_store {

// Start and end byte offsets of the text shown around a fail position
// (already cut to the script's length): 120 bytes before, 60 after, each
// moved back to a character boundary.
std::pair<std::size_t, std::size_t> fail_window(std::string_view script, std::size_t position);

// The dump's lines for an engine error text and the script it came from.
std::string debug_dump_text(std::string_view error_text, std::string_view script);

}  // namespace datalog_store
