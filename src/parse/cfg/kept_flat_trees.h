// The flat list of a tree, made when the tree is parsed and kept with it
// until the tree is deleted: the extraction walk and the per-file passes
// then read the tree's nodes once, which is what reading them costs (the
// nodes lie all over the heap).
//
// Safe from any thread; a list is only read once it is kept.
#pragma once

#include <tree_sitter/api.h>

#include "parse/cfg/flat_tree.h"

namespace cfg {

// Lists the tree from its root and keeps the list for it (replacing any
// list kept for it before).
const FlatTree& keep_flat_tree(const TSTree* tree);

// The list kept for the tree; nullptr when none is.
const FlatTree* kept_flat_tree(const TSTree* tree);

// The kept list when it lists the tree under `root` (the tree's root node),
// else nullptr.
const FlatTree* kept_flat_tree_of(TSNode root);

// Drops the tree's list; the tree's owner calls this before deleting it.
void forget_flat_tree(const TSTree* tree);

}  // namespace cfg
