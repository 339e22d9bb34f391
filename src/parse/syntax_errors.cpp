// See syntax_errors.h.
#include "parse/syntax_errors.h"

#include <string_view>

#include <tree_sitter/api.h>

#include "parse/cfg/fresh_parse.h"

namespace parser {

namespace {

// Python's grammar takes a block without statements ("def f():" at the end
// of a file) where the language itself refuses it: an indented block is
// required.
bool empty_required_block(Language language, TSNode node) {
  return language == Language::Python && std::string_view(ts_node_type(node)) == "block" &&
         ts_node_named_child_count(node) == 0;
}

}  // namespace

std::optional<std::uint64_t> count_syntax_errors(Language language, std::string_view text) {
  cfg::OwnedTree tree = cfg::parse_fresh(language, text);
  if (!tree) return std::nullopt;
  return count_syntax_errors(language, ts_tree_root_node(tree.get()));
}

std::uint64_t count_syntax_errors(Language language, TSNode root) {
  std::uint64_t count = 0;
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  // Pre-order walk with the cursor alone, so deep trees need no stack.
  while (true) {
    TSNode node = ts_tree_cursor_current_node(&cursor);
    if (ts_node_is_error(node) || ts_node_is_missing(node) || empty_required_block(language, node)) ++count;
    if (ts_tree_cursor_goto_first_child(&cursor)) continue;
    bool moved = false;
    while (!moved) {
      if (ts_tree_cursor_goto_next_sibling(&cursor)) {
        moved = true;
      } else if (!ts_tree_cursor_goto_parent(&cursor)) {
        ts_tree_cursor_delete(&cursor);
        return count;
      }
    }
  }
}

}  // namespace parser
