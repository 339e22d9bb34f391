// The flat pre-order list of a syntax tree; see flat_tree.h.
#include "parse/cfg/flat_tree.h"

// The runtime's internal tree layout, read directly by list_subtree (the
// runtime is pinned with the grammars, so its layout changes only with it).
extern "C" {
#include "subtree.h"
#include "language.h"
#include "tree.h"
}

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
  nodes_.push_back({root, 1, ts_node_symbol(root), ts_node_is_named(root)});
  list_subtree(root);
}

// The runtime's own child iteration (as its tree cursor does it), without
// the cursor: a cursor re-derives each step's visibility, alias and
// position from its stack of entries, which costs more than reading the
// tree itself, and every list of a file pays it for every node.
void FlatTree::list_subtree(TSNode root) {
  const TSTree* tree = root.tree;
  const TSLanguage* language = ts_tree_language(tree);
  // One frame per subtree whose children are being listed: visible nodes
  // and the hidden ones between them, whose children count as the visible
  // parent's own.
  struct Frame {
    Subtree parent;
    const TSSymbol* aliases;  // the parent production's aliases, if any
    std::uint32_t child;      // the next child to list
    std::uint32_t structural;  // its index among the non-extra children
    Length position;           // its start
    Index owner;               // the visible node listed for `parent`; kNone when hidden
  };
  std::vector<Frame> open;
  auto open_frame = [&](const Subtree* subtree, Length position, Index owner) {
    if (ts_subtree_child_count(*subtree) == 0) return false;
    open.push_back({*subtree, ts_language_alias_sequence(language, subtree->ptr->production_id), 0, 0, position,
                    owner});
    return true;
  };
  const Length root_position{ts_node_start_byte(root), ts_node_start_point(root)};
  if (!open_frame(static_cast<const Subtree*>(root.id), root_position, 0)) return;
  while (!open.empty()) {
    Frame& frame = open.back();
    const std::uint32_t count = frame.parent.ptr->child_count;
    if (frame.child == count) {
      if (frame.owner != kNone) nodes_[frame.owner].end = static_cast<Index>(nodes_.size());
      open.pop_back();
      continue;
    }
    const Subtree* children = ts_subtree_children(frame.parent);
    const Subtree* child = &children[frame.child];
    const Length position = frame.position;
    TSSymbol alias = 0;
    if (!ts_subtree_extra(*child)) {
      if (frame.aliases) alias = frame.aliases[frame.structural];
      ++frame.structural;
    }
    frame.position = length_add(frame.position, ts_subtree_size(*child));
    if (++frame.child < count) frame.position = length_add(frame.position, ts_subtree_padding(children[frame.child]));
    // `frame` is not used past this point: opening a frame may move it.
    if (ts_subtree_visible(*child) || alias) {
      const auto index = static_cast<Index>(nodes_.size());
      const TSSymbol symbol = ts_language_public_symbol(language, alias ? alias : ts_subtree_symbol(*child));
      const bool named = alias ? ts_language_symbol_metadata(language, alias).named : ts_subtree_named(*child);
      nodes_.push_back({ts_node_new(tree, child, position, alias), index + 1, symbol, named});
      open_frame(child, position, index);
    } else if (ts_subtree_visible_child_count(*child) > 0) {
      open_frame(child, position, kNone);
    }
  }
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
