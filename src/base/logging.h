// The process-wide logger: one line per event on standard error, never on
// standard output (standard output of `cvn mcp` belongs to the protocol).
//
// Line form: UTC time (RFC 3339, microseconds, "Z"), level, message with its
// key=value fields. Colours unless NO_COLOR is set to a non-empty value.
// Installed once at start-up; code logs through spdlog's free functions.
#pragma once

#include <string>
#include <string_view>

namespace base::logging {

enum class Level { Trace, Debug, Info, Warn, Error };

std::string_view level_name(Level level);  // "TRACE", "DEBUG", ...

// The filter directive for a chosen level: the level itself, with the
// terminal Markdown renderer and the syntax highlighter held at error.
std::string filter_directive(Level level);

// True unless NO_COLOR is set to a non-empty value.
bool colours_enabled();

// Installs the logger with the level (and colours) given; later calls
// replace the level only.
void install(Level level, bool colours);

}  // namespace base::logging
