/*
 * Tells whether one word names an arithmetic type or integer typedef, first by exact match against
 * a fixed list, then by taking a fixed-width name apart.
 */
#include "parse/cpp_number_types.h"

#include <array>

namespace parser {

namespace {

// `int8_t` .. `uint64_t`, with their `_least` and `_fast` kin: a width of
// 8, 16, 32 or 64 between the family's head and "_t".
bool is_fixed_width_integer(std::string_view name) {
  if (!name.ends_with("_t")) return false;
  name.remove_suffix(2);
  // One leading "u" at most is dropped: "uint_least16_t" has become "uint_least16", then goes on
  // as "int_least16", "_least16" and "16".
  if (name.starts_with("u")) name.remove_prefix(1);
  if (!name.starts_with("int")) return false;
  name.remove_prefix(3);
  for (std::string_view family : {"_least", "_fast"})
    if (name.starts_with(family)) {
      name.remove_prefix(family.size());
      break;
    }
  // Only the bare width may be left, so "int_t" (nothing left) fails here.
  return name == "8" || name == "16" || name == "32" || name == "64";
}

}  // namespace

bool is_cpp_number_type(std::string_view name) {
  static constexpr std::array<std::string_view, 23> kNames = {
      "bool",     "char",      "short",     "int",       "long",     "float",     "double",    "signed",
      "unsigned", "wchar_t",   "char8_t",   "char16_t",  "char32_t", "size_t",    "ssize_t",   "ptrdiff_t",
      "intptr_t", "uintptr_t", "intmax_t",  "uintmax_t", "_Bool",    "max_align_t", "nullptr_t"};
  for (std::string_view known : kNames)
    if (name == known) return true;
  return is_fixed_width_integer(name);
}

}  // namespace parser
