// The decorator lines a definition's stored lines leave out. Python's
// grammar wraps a decorated `def` or `class` in a node of its own, and the
// stored node (its start line the `def` line, as Python's `ast` gives
// `lineno`) is the inner definition, so code_get would show a body without
// the `@decorator` lines a reader needs to understand it; the same holds
// for the decorators of a JavaScript, TypeScript or Dart class member and
// for Rust's attributes and a C++ template's parameter lines. Languages whose annotations belong to the
// definition's node (Java, C#, PHP, Scala, Swift, a TypeScript class) have
// none to add. Pure: reads only the text it is given.
#pragma once

#include <cstdint>
#include <string_view>

namespace handlers_core {

// The zero-based row of the first decorator line directly above the row
// `definition_row` of a file of this path (decorators spanning lines and
// comment lines between them included), or `definition_row` itself when
// there is none or the language keeps its decorators in the node.
std::uint64_t first_decorator_row(std::string_view path, std::string_view content, std::uint64_t definition_row);

}  // namespace handlers_core
