// Rust text literals as a call's receiver: `"sending on a full
// channel".fmt(f)` runs str's own method, whatever the file implements.
#pragma once

#include <string_view>

namespace parser {

// Whether a receiver as a call writes it is a text literal (`"x"`,
// `r"x"`, `r#"x"#`).
bool rust_text_literal(std::string_view receiver);

// Whether a method name is one of the standard traits' that any type, str
// among them, implements (`fmt`, `eq`, `to_string`, `clone`...).
bool rust_std_trait_method(std::string_view name);

}  // namespace parser
