// Rust calls on what the standard library's iterator adaptors give
// (`self.enumerate().max_by(..)`, `iterable.into_iter().max()`): the
// adaptor's result is one of the library's types, whose Iterator methods
// are the library's, whatever inherent method of the crate shares a name
// (itertools' `GroupingMap::max_by`). Pure functions on the receiver's text.
#pragma once

#include <string_view>

namespace parser {

// Whether `name` is a method the standard Iterator trait provides or
// requires that `receiver`, as the call writes it, certainly runs there:
// any of them on the result of an adaptor that makes a library type
// (`.enumerate()`, `.map(..)`, `.chain(..)`, `.rev()`, ...), and the
// folds no iterator of the crate overrides (`max`, `min_by`, `product`,
// ...) on what `into_iter()`, `iter()` or `iter_mut()` gives.
bool rust_library_iterator_call(std::string_view receiver, std::string_view name);

}  // namespace parser
