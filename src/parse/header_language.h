// The language a source file is parsed in: its extension's, except for a
// ".h" header that holds C++. Projects of either language name their
// headers ".h"; read with the C grammar, a C++ header loses its classes,
// namespaces and in-class methods, so the first C++-only line decides.
#pragma once

#include <string_view>

#include "parse/language.h"

namespace parser {

// Whether a line of the source opens something only C++ has: a namespace,
// a class, a template, an access label, a `using` declaration, an
// extern "C++" block, or an include of a standard header without ".h".
bool reads_as_cpp(std::string_view source);

// `language_from_extension`, with a ".h" file that reads as C++ taken as C++,
// and a file of no extension by its `#!` line (language_from_shebang).
Language language_of_source(std::string_view extension, std::string_view source);

}  // namespace parser
