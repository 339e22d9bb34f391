// See rust_macro_items.h.
#include "parse/rust_macro_items.h"

#include <algorithm>

#include "parse/syntax_readers.h"

namespace parser {

std::vector<std::string> rust_macro_named_types(TSNode root, std::string_view source) {
  std::vector<std::string> types;
  if (ts_node_is_null(root)) return types;
  // (Items only: a module's body is walked, a function's is not.)
  std::vector<TSNode> pending{root};
  while (!pending.empty()) {
    TSNode node = pending.back();
    pending.pop_back();
    for (uint32_t i = 0; i < ts_node_named_child_count(node); ++i) {
      TSNode child = ts_node_named_child(node, i);
      std::string_view kind = ts_node_type(child);
      // (`name!(..);` at item level may be read as a statement of one
      // expression.)
      if (kind == "expression_statement" && ts_node_named_child_count(child) == 1) {
        child = ts_node_named_child(child, 0);
        kind = ts_node_type(child);
      }
      if (kind == "mod_item") {
        if (TSNode body = child_by_field(child, "body"); !ts_node_is_null(body)) pending.push_back(body);
        continue;
      }
      if (kind != "macro_invocation") continue;
      TSNode tokens{};
      for (uint32_t j = 0; j < ts_node_named_child_count(child); ++j)
        if (std::string_view(ts_node_type(ts_node_named_child(child, j))) == "token_tree")
          tokens = ts_node_named_child(child, j);
      if (ts_node_is_null(tokens) || ts_node_named_child_count(tokens) == 0) continue;
      TSNode first = ts_node_named_child(tokens, 0);
      if (std::string_view(ts_node_type(first)) != "identifier") continue;
      std::string name = node_text(first, source);
      if (name.empty() || name.front() < 'A' || name.front() > 'Z' ||
          std::ranges::none_of(name, [](char c) { return c >= 'a' && c <= 'z'; }))
        continue;
      if (std::ranges::find(types, name) == types.end()) types.push_back(std::move(name));
    }
  }
  return types;
}

}  // namespace parser
