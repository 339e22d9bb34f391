/*
 * Stateless text checks: one tells whether a receiver is spelled as a string literal, the other
 * looks a method name up in a fixed list.
 */
#include "parse/rust_text_literals.h"

namespace parser {

bool rust_text_literal(std::string_view receiver) {
  // The minimum length keeps one quote from serving as both opener and closer, as in the four
  // characters `r#"#`.
  if (receiver.starts_with("r#\"")) return receiver.size() >= 5 && receiver.ends_with("\"#");
  if (receiver.starts_with("r\"")) return receiver.size() >= 3 && receiver.ends_with('"');
  return receiver.size() >= 2 && receiver.starts_with('"') && receiver.ends_with('"');
}

bool rust_std_trait_method(std::string_view name) {
  static constexpr std::string_view kNames[] = {"fmt", "to_string", "to_owned", "clone", "eq",    "ne",
                                                "cmp", "partial_cmp", "hash",   "into",  "as_ref"};
  for (std::string_view n : kNames)
    if (n == name) return true;
  return false;
}

}  // namespace parser
