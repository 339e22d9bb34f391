// Macro words without arguments in a C or C++ function's head.
//
// Libraries mark functions for linkage and exceptions with macros of
// capitals that headers define to nothing, to `inline` or to `noexcept`:
// `SPDLOG_INLINE std::shared_ptr<logger> get(...)`, `void SPDLOG_INLINE
// base_sink<Mutex>::flush()`, `LEVELDB_EXPORT Status DestroyDB(...)`,
// `void swap(logger& other) SPDLOG_NOEXCEPT`. The grammar cannot know them:
// it takes the word for the return type (or the name) and recovers with
// the real type glued to the name (`std::shared_ptr::logger> get`), or
// loses the definition. Parsing a copy with such words blanked gives the
// tree the code means; blanks keep every byte offset, row and column.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parser {

// The source with each such word turned into spaces: a word of capitals
// (two at least, digits and underscores allowed) with no arguments,
//  - in a head at the left margin, before the function's name, when a type
//    word of another kind stands there too, or the name is a constructor's
//    (`BOOL f(` keeps its type, as do `DWORD WINAPI f(` and a name qualified
//    by it, `NS::f(`);
//  - right after a parameter list (a name before its "("), before the
//    body, the end, `= 0`, a constructor's initialisers or qualifiers
//    (never a condition's: `if (x) BREAK;`);
//  - alone on its line, where its name says it opens or closes a namespace
//    (`MUP_NAMESPACE_START`, `FMT_END_NAMESPACE`, defined in another header),
//    or at the left margin before a directive or the file's end
//    (`RAPIDJSON_DIAG_POP` above a header guard's `#endif`);
//  - between an alias's `=` and the type it names (`using substr =
//    C4CORE_EXPORT basic_substring<char>;`).
// Also blanked: a macro choosing a head's result type by a condition, all
// its arguments in parentheses (`RAPIDJSON_DISABLEIF_RETURN((cond),
// (T&)) operator=(...)`), but for the type in its last one; and a head
// written twice under `#if ... #else ... #endif` before one body (the
// directives and the `#else` head, the first head kept); and a macro of
// one argument standing for a parameter's type (`C4_NC2C(U) *s_`), but
// for its argument; without `indented_definitions` (C) only outside every
// brace and before a `*` or a name, since `if (RREG32(r) & m)` in a body
// is a call.
// With `indented_definitions` (C++, whose libraries define functions inside
// a namespace's indented block: GLM's `\tGLM_FUNC_QUALIFIER vec<L, bool,
// Q> equal(...) {`), a head that begins after the indentation counts too
// when a body follows its parameter list.
// None when the source holds no such word.
std::optional<std::string> blank_head_macro_words(std::string_view source, bool indented_definitions = false);

}  // namespace parser
