// Rust's `Box`, `Rc` and `Arc` around a value: a method call reaches
// through them to what they hold (by `Deref`), except where the pointer
// implements the method's trait itself, as the library does for `Clone`,
// the comparison traits, `Hash` and `fmt`. Then the pointer's impl runs
// (`self.ty.clone()` of `ty: Box<Type>` clones the box, and `Box`'s `cmp`
// is the library's, however it forwards), never the held type's.
//
// A struct's field types are kept with their outer pointer (`Box<Type>`)
// on the struct's node; that list carries one more entry saying so, which
// a list written before the pointers were kept lacks: there a field of
// `Type` may have been a `Box<Type>`, and no such call is decided by it.
#pragma once

#include <string_view>

namespace parser {

// The entry's key in a Rust struct's (or enum's) stored field list, which
// no field's name can be.
constexpr std::string_view rust_smart_pointers_kept_key() { return "<pointers>"; }
// That entry's value.
constexpr std::string_view rust_smart_pointers_kept_value() { return "kept"; }

// "Box", "Rc" or "Arc" when `type` (a field's type as kept) is written
// inside one, else "".
std::string_view rust_smart_pointer_of(std::string_view type);
// What `type` holds inside its outer smart pointer (`Type` of `Box<Type>`);
// `type` itself when it has none.
std::string_view rust_without_smart_pointer(std::string_view type);
// Whether `pointer`'s own impl of a library trait answers a call of
// `method` on it: `clone`, `eq`, `cmp`, `partial_cmp`, `hash`, `fmt`,
// `as_ref` (`Box` and `Rc` implement those traits for themselves).
bool rust_smart_pointer_answers(std::string_view pointer, std::string_view method);

}  // namespace parser
