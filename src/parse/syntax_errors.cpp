// See syntax_errors.h.
#include "parse/syntax_errors.h"

#include <optional>
#include <string_view>

#include <tree_sitter/api.h>

#include "parse/cfg/fresh_parse.h"
#include "parse/cfg/tree_reading.h"

namespace parser {

namespace {

// Python's grammar takes a block without statements ("def f():" at the end
// of a file) where the language itself refuses it: an indented block is
// required.
bool empty_required_block(Language language, TSNode node) {
  return language == Language::Python && std::string_view(ts_node_type(node)) == "block" &&
         ts_node_named_child_count(node) == 0;
}

// Python's grammar also takes statements of one block (or of the module)
// that do not line up, which the language refuses as an unexpected indent
// or an unindent that matches no outer level: each statement that starts a
// line of its own at another column than the block's first one (than 0 in
// the module) counts once. Comments may stand at any column.
std::uint64_t misaligned_statements(Language language, TSNode node) {
  if (language != Language::Python) return 0;
  const std::string_view type = ts_node_type(node);
  const bool module = type == "module";
  if (!module && type != "block") return 0;
  std::uint64_t count = 0;
  std::optional<std::uint32_t> column;
  if (module) column = 0;
  std::optional<std::uint32_t> previous_end_row;
  for (std::uint32_t i = 0, n = ts_node_named_child_count(node); i < n; ++i) {
    const TSNode child = ts_node_named_child(node, i);
    if (std::string_view(ts_node_type(child)) == "comment") continue;
    const TSPoint start = ts_node_start_point(child);
    const bool own_line = !previous_end_row || start.row > *previous_end_row;
    previous_end_row = ts_node_end_point(child).row;
    if (!own_line) continue;
    if (!column) column = start.column;
    else if (start.column != *column) ++count;
  }
  return count;
}

}  // namespace

std::optional<std::uint64_t> count_syntax_errors(Language language, std::string_view text) {
  cfg::OwnedTree tree = cfg::parse_fresh(language, text);
  if (!tree) return std::nullopt;
  return count_syntax_errors(language, ts_tree_root_node(tree.get()));
}

std::uint64_t count_syntax_errors(Language language, TSNode root) {
  std::uint64_t count = 0;
  cfg::for_each_node(root, [&](TSNode node) {
    if (ts_node_is_error(node) || ts_node_is_missing(node) || empty_required_block(language, node)) ++count;
    count += misaligned_statements(language, node);
  });
  return count;
}

}  // namespace parser
