// TypeScript members written one a line with no `;` between them, where
// the grammar reads the next line as part of the one before.
//
// An interface's generic call signature on a line of its own
// (`<T>(fn: T): T` after `(name: string): T`) follows a type the grammar
// takes it for the type arguments of (`T<T>(...)`): the parse fails there
// and every declaration after the interface is lost with it. The checker
// separates members at each line end. The rewriting puts a `;` in place of
// the first blank of such a line's indentation, so rows, columns and byte
// offsets stay the file's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parser {

// The source with a `;` opening each indented line that begins with `<`
// right after a line ending a type (a name, `)`, `]`, `>` or `}`; blank
// and comment lines between skipped); none when no line is one.
std::optional<std::string> ts_signature_lines_separated(std::string_view source);

}  // namespace parser
