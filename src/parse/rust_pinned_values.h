// Rust calls on a pinned field of what a pin projection gives (`this.future
// .set(None)`, `this.fut.as_mut().as_pin_mut()`, `this.items.take()` of
// `let this = self.project();`): the projection is made by the
// `pin_project!` macro, which writes its struct and fields inside the
// invocation, so the field's type is nowhere in the file. A `#[pin]` field
// holds a `Pin<&mut T>`, any other a `&mut T`, and the methods the library's
// `Pin` and `Option` give such values are what those names run, never a
// same-named method of another of the crate's types. Pure function.
#pragma once

#include <string_view>

namespace parser {

// Whether `name` is a method of the library's `Pin<&mut T>` (`set`,
// `as_mut`, `get_mut`, ...) or of an `Option` a projection's field holds
// (`as_pin_mut`, `take`, `replace`, ...).
bool rust_pinned_value_method(std::string_view name);

}  // namespace parser
