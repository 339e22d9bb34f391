// See rust_macro_items.h.
#include "parse/rust_macro_items.h"

#include <algorithm>

#include "parse/rust_modules.h"
#include "parse/syntax_readers.h"

namespace parser {

std::vector<std::string> rust_macro_named_types(TSNode root, std::string_view source) {
  std::vector<std::string> types;
  each_rust_item(root, [&](TSNode item) {
    // (`name!(..);` at item level may be read as a statement of one
    // expression.)
    if (std::string_view(ts_node_type(item)) == "expression_statement" && ts_node_named_child_count(item) == 1)
      item = ts_node_named_child(item, 0);
    if (std::string_view(ts_node_type(item)) != "macro_invocation") return;
    // A zeroed node counts as null, which is how the check below tells that no token tree was
    // found.
    TSNode tokens{};
    for (uint32_t j = 0; j < ts_node_named_child_count(item); ++j)
      if (std::string_view(ts_node_type(ts_node_named_child(item, j))) == "token_tree")
        tokens = ts_node_named_child(item, j);
    if (ts_node_is_null(tokens) || ts_node_named_child_count(tokens) == 0) return;
    // Punctuation is not a named child, but an attribute's brackets are a token tree, so an
    // invocation that opens with `#[..]` stops at the identifier test.
    TSNode first = ts_node_named_child(tokens, 0);
    if (std::string_view(ts_node_type(first)) != "identifier") return;
    std::string name = node_text(first, source);
    // An ASCII capital must lead and a lowercase letter must follow somewhere: `DebugLine` passes,
    // while `MAX_LEN`, `T` and `debug_line` do not.
    if (name.empty() || name.front() < 'A' || name.front() > 'Z' ||
        std::ranges::none_of(name, [](char c) { return c >= 'a' && c <= 'z'; }))
      return;
    // Names keep the order in which the walk first meets them.
    if (std::ranges::find(types, name) == types.end()) types.push_back(std::move(name));
  });
  return types;
}

}  // namespace parser
