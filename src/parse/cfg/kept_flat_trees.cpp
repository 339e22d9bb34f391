// Flat lists kept with their trees; see kept_flat_trees.h.
#include "parse/cfg/kept_flat_trees.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace cfg {
namespace {

// Keyed by the tree: a tree's list is dropped before the tree is deleted,
// so a later tree at the same address never finds it.
struct KeptLists {
  std::mutex mutex;
  std::unordered_map<const TSTree*, std::unique_ptr<const FlatTree>> lists;
};

KeptLists& kept() {
  static KeptLists lists;
  return lists;
}

}  // namespace

const FlatTree& keep_flat_tree(const TSTree* tree) {
  auto list = std::make_unique<const FlatTree>(ts_tree_root_node(tree));
  const FlatTree& listed = *list;
  std::unique_ptr<const FlatTree> replaced;
  {
    std::lock_guard lock(kept().mutex);
    std::unique_ptr<const FlatTree>& slot = kept().lists[tree];
    replaced = std::move(slot);
    slot = std::move(list);
  }
  return listed;
}

const FlatTree* kept_flat_tree(const TSTree* tree) {
  if (!tree) return nullptr;
  std::lock_guard lock(kept().mutex);
  auto found = kept().lists.find(tree);
  return found == kept().lists.end() ? nullptr : found->second.get();
}

const FlatTree* kept_flat_tree_of(TSNode root) {
  if (ts_node_is_null(root)) return nullptr;
  const FlatTree* list = kept_flat_tree(root.tree);
  return list && list->size() > 0 && ts_node_eq(list->node(0), root) ? list : nullptr;
}

void forget_flat_tree(const TSTree* tree) {
  std::unique_ptr<const FlatTree> dropped;  // freed outside the lock
  std::lock_guard lock(kept().mutex);
  auto found = kept().lists.find(tree);
  if (found == kept().lists.end()) return;
  dropped = std::move(found->second);
  kept().lists.erase(found);
}

}  // namespace cfg
