// The overload signatures a TypeScript function's stored lines leave out.
// An overloaded function or method is declared by its signatures, one a
// statement with no body (`export function parse(s: string): Date;`), and
// then implemented once; the graph keeps the implementation, whose own
// parameters callers never see, so code_get would show a body without the
// signatures a reader calls it by. Pure: reads only the text it is given.
#pragma once

#include <cstdint>
#include <string_view>

namespace handlers_core {

// The zero-based row of the first overload signature of `name` directly
// above the row `definition_row` of a file of this path (each may span
// lines; comment lines between them included), or `definition_row` itself
// when there is none or the language has no such signatures.
std::uint64_t first_overload_row(std::string_view path, std::string_view content, std::uint64_t definition_row,
                                 std::string_view name);

// Whether a row between overload signatures is one first_overload_row
// passes over: blank, or a line of a comment (a signature's documentation).
bool between_overloads_row(std::string_view row);

}  // namespace handlers_core
