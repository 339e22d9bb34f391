// What a Python docstring says of a def's types, in the field lists that
// Sphinx and Epydoc read (`:type transfer_coordinator: pkg.futures.Coordinator`,
// `:param Coordinator coordinator:`, `@type x: Foo`, `:rtype: Foo`). Code
// written before annotations (boto's family, oauthlib, pyOpenSSL) declares
// its parameters this way, and type checkers and editors read it as an
// annotation.
#pragma once

#include <string_view>

namespace parser {

// The type the docstring `doc` declares for the parameter `parameter`, as
// written (the rest of its `:type` line); "" when it declares none.
std::string_view python_docstring_parameter_type(std::string_view doc, std::string_view parameter);

// The type the docstring declares the def returns (`:rtype:`, `@rtype:`),
// as written; "" when it declares none.
std::string_view python_docstring_result_type(std::string_view doc);

}  // namespace parser
