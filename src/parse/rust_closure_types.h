// The types a Rust closure's parameters get from the function it is
// handed to: `Context::with(|cx| ..)` of `fn with<F, R>(f: F) -> R where
// F: FnOnce(&Context) -> R` gives `cx` a `&Context`. The walker marks each
// untyped parameter with its place; the function's node keeps its
// closure bounds in its signature, where the linker and the resolver
// read them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace parser {

// Where a closure parameter stands: the callee as the call names it
// ("Context::with", "scope"), the closure's argument and the parameter's
// place among the closure's.
struct RustClosurePlace {
  std::string callee;
  std::size_t argument = 0;
  std::size_t parameter = 0;
};

// A local's type text for such a parameter, and the place of a type text
// made so (nullopt for any other).
std::string rust_closure_place(std::string_view callee, std::size_t argument, std::size_t parameter);
std::optional<RustClosurePlace> rust_closure_place_of(std::string_view type);

// The signature a Rust function keeps when a parameter takes a closure:
// its parameters as written and the bounds that make them closures
// ("with(f: F) where F: FnOnce(&Context) -> R"); "" when none does
// (`parameters` is the list as `name: Type, ..`, `bounds` the function's
// `Name: Fn..(..)` bounds, joined by ", ").
std::string rust_closure_signature(std::string_view name, std::string_view parameters, std::string_view bounds);

// The type, as written, that a closure handed as `argument` to the
// function of that signature gets as its `parameter` ("&Context"); nullopt
// when the signature does not say.
std::optional<std::string> rust_closure_parameter_type(std::string_view signature, std::size_t argument,
                                                       std::size_t parameter);

}  // namespace parser
