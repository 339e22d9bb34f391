// C++ written through macros and directives where the grammar expects
// plain syntax.
//
// Header-only libraries choose an access, exceptions and qualifiers by
// their configuration: `JSON_PRIVATE_UNLESS_TESTED:` as a class's access
// label, `JSON_TRY { .. } JSON_CATCH (std::out_of_range&) { .. }` for a
// try block a build without exceptions turns into `if`s, a `#if` around a
// lone `constexpr` between a template head and its function, and `#if`s
// inside a template's argument list. The grammar cannot read any of them:
// it ends the class at the first, and every method after it belongs to no
// class (nlohmann's `basic_json` lost all of them). Parsing a copy rewritten
// in place gives the tree the code means; offsets, rows and columns are
// kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parser {

// The source with
//  - an access label a macro writes (a word of capitals with an underscore
//    and its colon, alone on their line) turned into spaces: which access
//    the build picks does not change what the class holds;
//  - a macro word of capitals alone on its line above a declaration that
//    begins with `class`, `struct`, `union`, `template` or a specifier
//    (`static`, `constexpr`, `virtual`, `explicit`, `friend`, `inline`)
//    turned into spaces: a template head or attributes the macro writes;
//    so is one with its argument list (`JSON_HEDLEY_NON_NULL(3)`) above
//    such a declaration or above a function's head that begins with its
//    result type (`bool sax_parse(`);
//  - a try block a macro writes (a word of capitals ending in `_TRY`
//    before a block that a word ending in `_CATCH` and its parenthesis
//    follow) written `try` and `catch`, each padded with spaces;
//  - the directives around a lone qualifier (`#if ..`, `constexpr`,
//    `#endif`, no `#else`) turned into spaces, the qualifier kept;
//  - the directives of a `#if ..` / `#endif` (no `#else`, nothing nested)
//    that opens inside an unfinished list (the code line before it ends
//    with `,`, `<` or `(`) and holds list items only (no `;`, `{` or `}`)
//    turned into spaces, the items kept, as one build reads them;
//  - a template parameter a macro call of capitals passing a text writes
//    whole (`template<class T, REQUIRES("..", std::is_arithmetic<T>)>`)
//    written as the unnamed type parameter `class`, padded with spaces.
// None when the source holds none of these. Never given C: the rewrites
// write C++ keywords.
std::optional<std::string> rewrite_cpp_for_grammar(std::string_view source);

}  // namespace parser
