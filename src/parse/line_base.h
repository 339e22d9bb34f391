// The one conversion between the two line bases of the code base.
//
// Stored `start_line`/`end_line` of code nodes are zero-based rows of the
// syntax tree; every line shown to a person or handed to a reader that
// counts from one (numbered source text, "file:line" texts, line arguments
// of tools) is one-based. Convert with these functions only, so a raw row
// never reaches a one-based reader by accident.
//
// The control-flow blocks and the def-use variables are stored as rows too
// (a graph an older build wrote is converted when it is opened), so every
// reader of a file's nodes may take their lines as it takes a function's.
// The project-wide nodes of the scanning passes store the line of what they
// read: the lineage pass's tables, the intra-file taint sinks and the
// configuration keys and environment variables (the writing file's first
// read) keep the one-based line of the source text, shown as it is.
#pragma once

#include <cstdint>
#include <string_view>

namespace graph {

// The one-based line of a stored zero-based row.
constexpr std::int64_t display_line(std::int64_t row) { return row + 1; }

// The stored zero-based row of a one-based line.
constexpr std::int64_t stored_row(std::int64_t line) { return line - 1; }

// Whether nodes of this type store one-based source lines (the passes'
// nodes above) rather than zero-based rows (code nodes).
constexpr bool stores_source_lines(std::string_view node_type) {
  return node_type == "table" || node_type == "taint_sink" || node_type == "configkey" || node_type == "envvar";
}

// The one-based line of a node's stored line, whatever base its type keeps.
constexpr std::int64_t display_line(std::int64_t stored, std::string_view node_type) {
  return stores_source_lines(node_type) ? stored : display_line(stored);
}

// The line a one-based reader starts from for a node's stored line; a line
// below one (never written by the parser) reads from the first line.
constexpr std::uint64_t reader_line(std::int64_t stored, std::string_view node_type) {
  const std::int64_t line = display_line(stored, node_type);
  return static_cast<std::uint64_t>(line < 0 ? 0 : line);
}

}  // namespace graph
