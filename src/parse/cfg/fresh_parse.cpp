// Fresh parses and pass languages; see fresh_parse.h.
#include "parse/cfg/fresh_parse.h"

#include "base/text.h"
#include "parse/grammars.h"
#include "parse/parse_source_file.h"
#include "parse/syntax_readers.h"

namespace cfg {

OwnedTree parse_fresh(parser::Language language, std::string_view source) {
  const TSLanguage* grammar = parser::grammar_for(language);
  if (!grammar || source.size() > parser::kMaxParsedBytes) return nullptr;
  std::uint32_t abi = ts_language_abi_version(grammar);
  if (abi < 13 || abi > 15) return nullptr;
  TSParser* p = ts_parser_new();
  OwnedTree tree;
  if (ts_parser_set_language(p, grammar))
    tree.reset(ts_parser_parse_string(p, nullptr, source.data(), static_cast<std::uint32_t>(source.size())));
  ts_parser_delete(p);
  return tree;
}

TSNode tree_root_for(parser::Language language, std::string_view source, const TSTree* given,
                     OwnedTree& holder) {
  const TSLanguage* grammar = parser::grammar_for(language);
  if (given && grammar && ts_tree_language(given) == grammar) return ts_tree_root_node(given);
  holder = parse_fresh(language, source);
  return holder ? ts_tree_root_node(holder.get()) : TSNode{};
}

parser::Language pass_language(std::string_view file_path) {
  std::size_t dot = file_path.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? file_path : file_path.substr(dot + 1);
  if (extension.find_first_of("/\\") != std::string_view::npos) extension = {};
  return parser::language_from_extension(extension);
}

std::string utf8_text(TSNode node, std::string_view source) {
  std::string text = parser::node_text(node, source);
  return base::is_valid_utf8(text) ? text : std::string();
}

TSNode first_descendant_of_kind(TSNode node, std::string_view kind) {
  if (ts_node_is_null(node)) return TSNode{};
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  TSNode found{};
  std::uint32_t depth = 0;
  for (;;) {
    TSNode current = ts_tree_cursor_current_node(&cursor);
    if (kind == ts_node_type(current)) {
      found = current;
      break;
    }
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      ++depth;
      continue;
    }
    bool more = false;
    while (depth > 0 && !(more = ts_tree_cursor_goto_next_sibling(&cursor))) {
      ts_tree_cursor_goto_parent(&cursor);
      --depth;
    }
    if (!more) break;
  }
  ts_tree_cursor_delete(&cursor);
  return found;
}

ChildCursor::ChildCursor() = default;

ChildCursor::~ChildCursor() {
  if (started_) ts_tree_cursor_delete(&cursor_);
}

void ChildCursor::children(TSNode node, bool named_only, std::vector<TSNode>& out,
                           std::vector<const char*>* fields) {
  if (ts_node_is_null(node) || ts_node_child_count(node) == 0) return;
  if (started_) {
    ts_tree_cursor_reset(&cursor_, node);
  } else {
    cursor_ = ts_tree_cursor_new(node);
    started_ = true;
  }
  if (!ts_tree_cursor_goto_first_child(&cursor_)) return;
  do {
    TSNode child = ts_tree_cursor_current_node(&cursor_);
    if (named_only && !ts_node_is_named(child)) continue;
    out.push_back(child);
    if (fields) fields->push_back(ts_tree_cursor_current_field_name(&cursor_));
  } while (ts_tree_cursor_goto_next_sibling(&cursor_));
}

}  // namespace cfg
