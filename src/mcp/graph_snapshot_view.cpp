// A patched node list's view in dump order; see SnapshotNodes::in_dump_order.
#include "mcp/graph_snapshot_view.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "mcp/graph_snapshot_patch.h"

namespace mcp {

std::shared_ptr<const SnapshotNodes> SnapshotNodes::in_dump_order(
    const std::shared_ptr<const SnapshotNodes>& self) const {
  if (!patch_) return self;
  // Held while the view is made, so that a second reader waits for it.
  std::lock_guard lock(view_mutex_);
  if (auto held = in_dump_order_.lock()) return held;
  const Patch& patch = *patch_;
  auto view = std::make_shared<View>();
  view->list = self;
  const std::size_t base_size = patch.base_size();
  const std::size_t added_size = patch.added->size();
  view->order.reserve(base_size - patch.hidden_nodes.size() + added_size);
  // The visible base nodes and the added ones merged by id, as flattened()
  // merges them (Patch::merged).
  std::size_t base = 0, added = 0;
  auto skip_hidden = [&] {
    while (base < base_size && !patch.visible(base)) ++base;
  };
  skip_hidden();
  while (base < base_size || added < added_size) {
    const bool take_added =
        base == base_size || (added < added_size && patch.added->id(added) < patch.base->id(base));
    if (!take_added && added < added_size && patch.added->id(added) == patch.base->id(base))
      view->id_met_twice = true;
    const std::size_t node = take_added ? patch.from_added(added++) : base++;
    if (!take_added) skip_hidden();
    const auto at = static_cast<std::uint32_t>(view->order.size());
    if (view->runs.empty() || view->runs.back().list_start + view->runs.back().length != node)
      view->runs.push_back({static_cast<std::uint32_t>(node), at, 0});
    ++view->runs.back().length;
    view->order.push_back(static_cast<std::uint32_t>(node));
  }
  // Base runs and added runs each come in list order; merged by id they
  // interleave.
  std::sort(view->runs.begin(), view->runs.end(),
            [](const View::Run& a, const View::Run& b) { return a.list_start < b.list_start; });
  const std::size_t list_size = base_size + added_size;
  view->run_of_block.resize((list_size >> View::kBlockShift) + 1);
  std::size_t run = 0;
  for (std::size_t block = 0; block < view->run_of_block.size(); ++block) {
    const std::size_t first = block << View::kBlockShift;
    while (run + 1 < view->runs.size() && view->runs[run + 1].list_start <= first) ++run;
    view->run_of_block[block] = static_cast<std::uint32_t>(run);
  }

  // Files numbered by path in order of first appearance, as a list read
  // from these rows numbers them.
  view->file_of_list_file.assign(file_count(), View::kNone);
  std::unordered_map<std::string_view, std::uint32_t> by_path;
  std::vector<std::uint32_t> sizes;
  for (std::uint32_t node : view->order) {
    const std::size_t list_file = file_index_of(node);
    std::uint32_t& file = view->file_of_list_file[list_file];
    if (file == View::kNone) {
      const std::string_view path = file_path(list_file);
      auto [known, fresh] = by_path.try_emplace(path, static_cast<std::uint32_t>(view->files.size()));
      if (fresh) {
        view->files.push_back(static_cast<std::uint32_t>(list_file));
        sizes.push_back(0);
        if (!path.empty()) ++view->named_files;
      }
      file = known->second;
    }
    ++sizes[file];
  }
  view->file_starts.assign(sizes.size() + 1, 0);
  for (std::size_t file = 0; file < sizes.size(); ++file)
    view->file_starts[file + 1] = view->file_starts[file] + sizes[file];
  view->file_nodes.resize(view->order.size());
  std::vector<std::uint32_t> next(view->file_starts.begin(), view->file_starts.end() - 1);
  for (std::size_t node = 0; node < view->order.size(); ++node)
    view->file_nodes[next[view->file_of(node)]++] = static_cast<std::uint32_t>(node);

  std::shared_ptr<SnapshotNodes> list(new SnapshotNodes());
  list->view_ = std::move(view);
  in_dump_order_ = list;
  return list;
}

std::shared_ptr<const SnapshotNodes> SnapshotNodes::viewed_list() const { return view_ ? view_->list : nullptr; }

bool SnapshotNodes::ids_ascend() const {
  if (view_) {
    const Patch& patch = *view_->list->patch_;
    return !view_->id_met_twice && patch.base->ids_ascend() && patch.added->ids_ascend();
  }
  if (patch_) return false;
  if (const int known = ids_ascend_.load(); known >= 0) return known == 1;
  bool ascend = true;
  for (std::size_t index = 1; ascend && index < size(); ++index) ascend = id(index - 1) < id(index);
  ids_ascend_.store(ascend ? 1 : 0);
  return ascend;
}

std::optional<std::vector<std::uint32_t>> SnapshotNodes::indexes_after_patch(const SnapshotNodes& from,
                                                                             const SnapshotNodes& to) {
  if (!to.view_) return std::nullopt;
  const View& after = *to.view_;
  const SnapshotNodes* base = after.list->patch_->base.get();
  // `from`'s index -> the common base's index, or none for a node of its own.
  const View* before = nullptr;
  std::size_t before_base_size = 0;
  if (from.view_ && from.view_->list->patch_->base.get() == base) {
    before = from.view_.get();
    before_base_size = before->list->patch_->base_size();
  } else if (&from != base) {
    return std::nullopt;
  }
  std::vector<std::uint32_t> indexes(from.size(), kNoIndex);
  for (std::size_t node = 0; node < indexes.size(); ++node) {
    const std::size_t in_base = before == nullptr ? node : before->order[node];
    std::uint32_t at = View::kNone;
    if (before == nullptr || in_base < before_base_size) at = after.position(in_base);
    // A node of `from`'s own, or one the newer patch hides (its file was
    // written since, and may hold it again): found by id.
    if (at == View::kNone)
      if (auto found = to.index_of_id(from.id(node))) at = static_cast<std::uint32_t>(*found);
    indexes[node] = at;
  }
  return indexes;
}

bool SnapshotNodes::same_layout_as(const SnapshotNodes& other) const {
  if (&other == this || (other.view_ && other.view_->list.get() == this)) return true;
  const std::shared_ptr<const SnapshotNodes> flat = flattened_if_held();
  return flat && flat.get() == &other;
}

}  // namespace mcp
