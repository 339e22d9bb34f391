// How C and C++ macros are named, and where a directive's text lies, for
// the readers that tell a macro in a declaration's head or a class body
// from the code around it.
#pragma once

#include <cstddef>
#include <string_view>

namespace parser {

// Capitals, digits and underscores, two capitals at least, no digit first:
// how export, visibility, inline and class-body macros are named
// (`LEVELDB_EXPORT`, `GTEST_API_`, `ZMQ_FINAL`), never a member function.
bool is_macro_word(std::string_view word);

// Whether a double-underscore name with arguments is one the grammar reads
// itself (`__attribute__`, `__declspec`, `__asm__`, `__typeof__`, ...):
// such a name is never blanked as a macro.
bool is_grammar_keyword_macro(std::string_view name);

// Whether a parenthesised text reads as a parameter list rather than a
// macro's arguments: `void`, a pointer, or a type word followed by a name
// (`struct rq *rq`, `int n`). A string in it is a macro's (a section's
// name, a format).
bool reads_as_parameter_list(std::string_view arguments);

// Whether `at` lies in a preprocessor directive: a line that starts with
// "#", or one that continues such a line after a backslash. A macro's body
// is no declaration, so no rewriting of declarations reaches into it.
bool in_preprocessor_line(std::string_view text, std::size_t at);

}  // namespace parser
