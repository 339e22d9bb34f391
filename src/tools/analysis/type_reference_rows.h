// Where a TypeScript file names a type, read from its syntax tree: every
// type position (an annotation, a type argument, a union or intersection
// member, an array's element, a type alias's value, an `as` or `satisfies`
// target, an interface's `extends`, a class's `extends` and `implements`)
// whose name, the last part of a qualified name (`ns.Foo`), or the whole
// qualified name is the one asked. Declaring the name (`class Foo`,
// `interface Foo`, `type Foo =`, a type parameter `<Foo>`) is no use of it,
// nor is a value of that name (`new Foo()`, an import specifier).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "parse/language.h"

namespace handlers_analysis {

// The zero-based rows, ascending and each once, of `text` (a file of
// `language`, TypeScript or TSX) where it names `type_name` as a type.
// Empty when the text has no grammar or does not parse at all.
std::vector<std::uint32_t> type_reference_rows(parser::Language language, std::string_view text,
                                               std::string_view type_name);

}  // namespace handlers_analysis
