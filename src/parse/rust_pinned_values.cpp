// See rust_pinned_values.h.
#include "parse/rust_pinned_values.h"

#include <algorithm>
#include <array>

namespace parser {

bool rust_pinned_value_method(std::string_view name) {
  // The size must equal the number of names: a larger one would leave empty entries at the end,
  // and an empty `name` would then match.
  static constexpr std::array<std::string_view, 15> kMethods = {
      "set",         "as_mut",  "as_ref",          "get_mut",           "get_ref",
      "into_ref",    "get_unchecked_mut", "map_unchecked_mut", "map_unchecked", "as_pin_mut",
      "as_pin_ref",  "take",    "replace",         "is_some",           "is_none"};
  return std::ranges::find(kMethods, name) != kMethods.end();
}

}  // namespace parser
