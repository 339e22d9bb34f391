// The flat pre-order list of a syntax tree; see flat_tree.h.
#include "parse/cfg/flat_tree.h"

namespace cfg {

namespace {
// Lists up to this many entries (a few megabytes) are kept for reuse.
constexpr std::size_t kKeptEntries = std::size_t{1} << 16;
}  // namespace

thread_local std::vector<FlatTree::Entry> FlatTree::spare_;

FlatTree::~FlatTree() {
  if (nodes_.capacity() <= kKeptEntries && nodes_.capacity() > spare_.capacity()) {
    nodes_.clear();
    spare_.swap(nodes_);
  }
}

FlatTree::FlatTree(TSNode root) {
  if (ts_node_is_null(root)) return;
  nodes_.swap(spare_);
  nodes_.clear();
  nodes_.reserve(ts_node_descendant_count(root));
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  std::vector<Index> open;  // nodes whose subtree is still being listed
  for (;;) {
    TSNode node = ts_tree_cursor_current_node(&cursor);
    const auto index = static_cast<Index>(nodes_.size());
    nodes_.push_back({node, index + 1, ts_node_symbol(node), ts_node_is_named(node)});
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      open.push_back(index);
      continue;
    }
    bool more = false;
    while (!(more = ts_tree_cursor_goto_next_sibling(&cursor))) {
      if (!ts_tree_cursor_goto_parent(&cursor)) break;
      nodes_[open.back()].end = static_cast<Index>(nodes_.size());
      open.pop_back();
    }
    if (!more) break;
  }
  ts_tree_cursor_delete(&cursor);
}

FlatTree::Index FlatTree::first_named_child(Index i) const {
  for (Index c = first_child(i); c != kNone; c = next_sibling(i, c))
    if (nodes_[c].named) return c;
  return kNone;
}

FlatTree::Index FlatTree::index_of(TSNode node, Index near) const {
  if (ts_node_is_null(node)) return kNone;
  if (near < nodes_.size()) {
    for (Index c = first_child(near); c != kNone; c = next_sibling(near, c))
      if (ts_node_eq(nodes_[c].node, node)) return c;
    for (Index c = near + 1; c < nodes_[near].end; ++c)
      if (ts_node_eq(nodes_[c].node, node)) return c;
  }
  for (Index c = 0; c < nodes_.size(); ++c)
    if (ts_node_eq(nodes_[c].node, node)) return c;
  return kNone;
}

}  // namespace cfg
