// What the control-flow and def-use analyses share around the syntax tree:
// a parse with a parser of its own (no cache, nothing kept between calls),
// the language of a pass's file path, and node texts that must be valid
// UTF-8 to count.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/language.h"

namespace cfg {

struct TreeDeleter {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
using OwnedTree = std::unique_ptr<TSTree, TreeDeleter>;

// A fresh parse of the whole text; null when the language has no grammar,
// the grammar's ABI version lies outside 13 to 15, or parsing fails.
OwnedTree parse_fresh(parser::Language language, std::string_view source);

// The root to walk: that of `given` when it was parsed with the language's
// grammar (the caller vouches that it was parsed from `source`), else that of
// a fresh parse, kept alive in `holder`. A null node when neither exists.
TSNode tree_root_for(parser::Language language, std::string_view source, const TSTree* given,
                     OwnedTree& holder);

// The language of a file path as the per-file passes choose it: the text
// after the last "." (the whole path without one), empty when that text holds
// a "/" or "\", mapped by extension. "bin/run" has no language.
parser::Language pass_language(std::string_view file_path);

// The node's source text, or the empty text when it is not valid UTF-8.
std::string utf8_text(TSNode node, std::string_view source);

// Pre-order over the subtree (the node itself first, all children): the
// first node of `kind`, or a null node.
TSNode first_descendant_of_kind(TSNode node, std::string_view kind);

// Pre-order over the whole tree under `root` (all children): every node
// whose kind `wanted` accepts, so enclosing nodes come before nested ones.
template <typename Wanted>
std::vector<TSNode> collect_nodes(TSNode root, Wanted wanted);

}  // namespace cfg

namespace cfg {

// Lists a node's children through one reusable tree cursor: indexed child
// access costs a scan per call, a cursor walks each sibling list once.
class ChildCursor {
 public:
  ChildCursor();
  ChildCursor(const ChildCursor&) = delete;
  ChildCursor& operator=(const ChildCursor&) = delete;
  ~ChildCursor();

  // Appends the node's children (named ones only when `named_only`), in
  // order; each with the field it sits under (nullptr when none) when
  // `fields` is given.
  void children(TSNode node, bool named_only, std::vector<TSNode>& out,
                std::vector<const char*>* fields = nullptr);

 private:
  TSTreeCursor cursor_{};
  bool started_ = false;
};

}  // namespace cfg

namespace cfg {

template <typename Wanted>
std::vector<TSNode> collect_nodes(TSNode root, Wanted wanted) {
  std::vector<TSNode> found;
  if (ts_node_is_null(root)) return found;
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  for (;;) {
    TSNode node = ts_tree_cursor_current_node(&cursor);
    if (wanted(std::string_view(ts_node_type(node)))) found.push_back(node);
    if (ts_tree_cursor_goto_first_child(&cursor)) continue;
    bool more = false;
    while (!(more = ts_tree_cursor_goto_next_sibling(&cursor)))
      if (!ts_tree_cursor_goto_parent(&cursor)) break;
    if (!more) break;
  }
  ts_tree_cursor_delete(&cursor);
  return found;
}

}  // namespace cfg
