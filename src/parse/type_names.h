// The type names a declaration writes: what a parameter's, a return's or
// a field's type text names ("task_struct" of "struct task_struct *",
// "Foo" and "Bar" of "Map<Foo, Bar[]>", "pkg.Type" of "*pkg.Type"), for
// the USES_TYPE links of the graph. Text only: a name is what the text
// says, never what a checker would infer from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "parse/language.h"

namespace parser {

// The names a written type holds, each as written (a qualified name whole,
// with its "." or "::"), each once, in the order written: generic
// arguments too, but none of the language's keywords or primitive types,
// none of the C++ standard library's (`std::`), no name of a parameter or
// property written inside it (`(x: Foo) => Bar` names Foo and Bar), no
// string literal's content (but a Python forward reference `"Foo"`), no
// Rust lifetime, no Java or C# attribute, no name of one letter (a type
// parameter, as `T`).
std::vector<std::string> written_type_names(Language language, std::string_view written);

// The parameter and result types a Go function's signature writes, each
// as written ("*Server" and "Request" then "error" of "func Run(s *Server,
// r Request) error"); the receiver's is none of them.
std::vector<std::string> go_signature_types(std::string_view signature);

// Whether the language's declarations write types at all (a JavaScript or
// Ruby file writes none: what its variables were made by is no type it
// declares).
bool declares_types(Language language);

}  // namespace parser
