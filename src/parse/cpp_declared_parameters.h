// What a C++ class's declaration of a method it defines elsewhere says of
// its parameters: how many a call must pass. A definition out of its class
// repeats none of the declaration's defaults (`int note(std::string m, int
// level = 0) const;` in the class, `int Reader::note(std::string m, int
// level) const {..}` in a source), so without the declaration a call of
// fewer arguments than the definition writes might always be its; with it,
// a definition whose declaration gives no default is reached only by calls
// passing every argument. Kept among the class node's field types, one
// entry per parameter count: "note(#2)" holds "1", the fewest arguments of
// the class's declarations of `note` taking two.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

namespace parser {

inline std::string cpp_declared_parameters_key(std::string_view method, int count) {
  return std::string(method) + "(#" + std::to_string(count) + ")";
}

inline bool is_cpp_declared_parameters_key(std::string_view key) {
  const std::size_t open = key.find("(#");
  if (open == std::string_view::npos || open == 0 || key.size() < open + 4 || key.back() != ')') return false;
  int count = 0;
  const std::string_view digits = key.substr(open + 2, key.size() - open - 3);
  const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  return read.ec == std::errc() && read.ptr == digits.data() + digits.size();
}

// The fewest arguments an entry's text holds; -1 for a text of no number.
inline int cpp_declared_least(std::string_view text) {
  int least = -1;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), least);
  return read.ec == std::errc() && read.ptr == text.data() + text.size() ? least : -1;
}

}  // namespace parser
