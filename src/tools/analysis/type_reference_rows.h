// Where a file names a type, read from its syntax tree.
//
// TypeScript and TSX: every
// type position (an annotation, a type argument, a union or intersection
// member, an array's element, a type alias's value, an `as` or `satisfies`
// target, an interface's `extends`, a class's `extends` and `implements`)
// whose name, the last part of a qualified name (`ns.Foo`), or the whole
// qualified name is the one asked. Declaring the name (`class Foo`,
// `interface Foo`, `type Foo =`, a type parameter `<Foo>`) is no use of it,
// nor is a value of that name (`new Foo()`, an import specifier).
//
// Python: a name (or a dotted name asked whole) inside an annotation (a
// parameter's, a return's, a variable's, a type argument of one), a
// forward reference holding it as a word (`"Foo"`, `"list[Foo]"`) and a
// class's base; a value of that name (`Foo()`), an object of an attribute
// (`Foo.Kind`) and a `Literal`'s strings are none.
//
// C and C++: every type name in a declaration's type, a parameter's, a
// cast's, a `sizeof`'s, a template argument and a base class; the name a
// struct, union, enum or class body gives, a typedef's or alias's new
// name and a template parameter only declare it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "parse/language.h"

namespace handlers_analysis {

// The zero-based rows, ascending and each once, of `text` (a file of
// `language`: TypeScript, TSX, Python, C or C++) where it names
// `type_name` as a type. Empty when the text has no grammar, is of another
// language, or does not parse at all.
std::vector<std::uint32_t> type_reference_rows(parser::Language language, std::string_view text,
                                               std::string_view type_name);

// One row of those, with what the syntax tree says the type is used for:
// "parameter", "return" or "variable" (anything else: a field, a cast, a
// base). TypeScript's rows carry no kind (""): their lines are classed by
// their text (classify_type_use).
struct TypeReference {
  std::uint32_t row = 0;
  std::string_view kind;
  bool operator==(const TypeReference&) const = default;
};
// The first use on each row, rows ascending.
std::vector<TypeReference> type_references(parser::Language language, std::string_view text,
                                           std::string_view type_name);

// Whether type_references reads files of the language.
bool reads_type_references(parser::Language language);

}  // namespace handlers_analysis
