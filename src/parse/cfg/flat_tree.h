// A syntax tree read once into a flat pre-order list, for walks that visit
// the same nodes several times (finding the functions, then walking each
// one): stepping a tree cursor over hidden nodes is what such walks pay for,
// and the list pays it once.
//
// The children of a node are exactly those a tree cursor lists under it.
#pragma once

#include <cstdint>
#include <vector>

#include <tree_sitter/api.h>

namespace cfg {

class FlatTree {
 public:
  using Index = std::uint32_t;
  static constexpr Index kNone = ~Index{0};

  // Every node under `root` (itself first), in pre-order. A null root gives
  // an empty list.
  explicit FlatTree(TSNode root);
  FlatTree(const FlatTree&) = delete;
  FlatTree& operator=(const FlatTree&) = delete;
  ~FlatTree();

  std::size_t size() const { return nodes_.size(); }
  TSNode node(Index i) const { return nodes_[i].node; }
  TSSymbol symbol(Index i) const { return nodes_[i].symbol; }
  bool named(Index i) const { return nodes_[i].named; }

  // The first child, the next sibling: kNone when there is none.
  Index first_child(Index i) const { return i + 1 < nodes_[i].end ? i + 1 : kNone; }
  Index next_sibling(Index parent, Index child) const {
    Index next = nodes_[child].end;
    return next < nodes_[parent].end ? next : kNone;
  }
  Index first_named_child(Index i) const;
  // One past the last entry of the subtree under `i`.
  Index end(Index i) const { return nodes_[i].end; }

  // The list's entry for a node of the same tree, searched for among the
  // children of `near` first, then in its subtree, then everywhere; kNone
  // for a null node or one not in the list.
  Index index_of(TSNode node, Index near) const;

 private:
  struct Entry {
    TSNode node;
    Index end;  // one past the last node of the subtree
    TSSymbol symbol;
    bool named;
  };
  std::vector<Entry> nodes_;
  // Lists the nodes under the root entry, after it.
  void list_subtree(TSNode root);
  // A parser thread lists one tree after another: a list of moderate size
  // is kept for the next one, which spares allocating and faulting in its
  // pages again.
  static thread_local std::vector<Entry> spare_;
};

}  // namespace cfg
