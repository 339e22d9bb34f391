// The one conversion between the two line bases of the code base.
//
// Stored `start_line`/`end_line` of code nodes are zero-based rows of the
// syntax tree; every line shown to a person or handed to a reader that
// counts from one (numbered source text, "file:line" texts, line arguments
// of tools) is one-based. Convert with these two functions only, so a raw
// row never reaches a one-based reader by accident.
#pragma once

#include <cstdint>

namespace graph {

// The one-based line of a stored zero-based row.
constexpr std::int64_t display_line(std::int64_t row) { return row + 1; }

// The stored zero-based row of a one-based line.
constexpr std::int64_t stored_row(std::int64_t line) { return line - 1; }

}  // namespace graph
