// See rust_iterator_chains.h.
#include "parse/rust_iterator_chains.h"

#include <algorithm>

namespace parser {

namespace {

bool listed(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, name) != names.end();
}

// The name of the last call of a receiver (`enumerate` of
// `self.enumerate()`, `map` of `xs.iter().map(|x| f(x.0))`); "" when the
// receiver does not end with a call of a method or associated function.
std::string_view last_method(std::string_view receiver) {
  while (!receiver.empty() && (receiver.back() == ' ' || receiver.back() == '\n')) receiver.remove_suffix(1);
  // Only spaces and newlines are trimmed first, so a receiver that ends in a field or a `?` gives
  // "".
  if (!receiver.ends_with(')')) return {};
  int depth = 0;
  std::size_t open = std::string_view::npos;
  // Going backwards, `)` opens a level and `(` closes one. In `xs.iter().map(|x| f(x.0))` the
  // depth runs 1, 2, back to 1 at the paren of `f`, and 0 at that of `map`, which is the one kept.
  for (std::size_t i = receiver.size(); i-- > 0;) {
    if (receiver[i] == ')') ++depth;
    else if (receiver[i] == '(' && --depth == 0) {
      open = i;
      break;
    }
  }
  if (open == std::string_view::npos) return {};
  // With a turbofish, as in `sum::<u32>()`, the character before the paren is `>`, so no word is
  // taken and the result is "".
  std::size_t start = open;
  const auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  while (start > 0 && word(receiver[start - 1])) --start;
  // (`self.enumerate()` in a trait's or impl's method is written through
  // its type, `Itertools::enumerate()`.)
  if (start == 0 || (receiver[start - 1] != '.' && !receiver.substr(0, start).ends_with("::"))) return {};
  // The result is a view into the receiver's text, valid only as long as that text is.
  return receiver.substr(start, open - start);
}

}  // namespace

// Only the receiver's last call decides; what comes before it in the chain is not looked at. False
// means not certain, not that the method is the crate's.
bool rust_library_iterator_call(std::string_view receiver, std::string_view name) {
  const std::string_view adaptor = last_method(receiver);
  if (adaptor.empty()) return false;
  const std::initializer_list<std::string_view> kFolds = {"max",        "min",        "max_by", "min_by",
                                                           "max_by_key", "min_by_key", "sum",    "product"};
  // This returns either way: `xs.iter().max()` is true, but `xs.iter().next()` is false, since the
  // type `iter()` gives may be the crate's own, with its own `next`.
  if (listed(adaptor, {"into_iter", "iter", "iter_mut"})) return listed(name, kFolds);
  if (!listed(adaptor, {"enumerate", "map", "filter", "filter_map", "chain", "zip", "rev", "skip", "take", "cloned",
                        "copied", "peekable", "fuse", "flat_map", "flatten", "step_by", "skip_while", "take_while",
                        "map_while", "scan", "inspect", "cycle"}))
    return false;
  // A name outside both lists stays false even after an adaptor, as in `xs.iter().rev().sorted()`.
  return listed(name, kFolds) ||
         listed(name, {"next", "size_hint", "count", "last", "nth", "for_each", "collect", "partition", "fold",
                       "try_fold", "try_for_each", "reduce", "all", "any", "find", "find_map", "position", "unzip",
                       "next_back", "rfold", "rposition", "rfind", "nth_back", "by_ref", "cmp", "partial_cmp",
                       "eq", "ne", "lt", "le", "gt", "ge", "enumerate", "map", "filter", "filter_map", "chain", "zip",
                       "rev", "skip", "take", "cloned", "copied", "peekable", "fuse", "flat_map", "flatten",
                       "step_by", "skip_while", "take_while", "map_while", "scan", "inspect", "cycle"});
}

}  // namespace parser
