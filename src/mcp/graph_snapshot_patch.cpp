// Patched node lists; see SnapshotNodes::patched and graph_snapshot_patch.h.
#include "mcp/graph_snapshot_patch.h"
#include "mcp/graph_snapshot_view.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace mcp {

// Both arguments are indexes of the patched list, so an added node comes already shifted past the
// base's; either may be empty, and both empty gives an empty answer.
std::optional<std::size_t> SnapshotNodes::Patch::earlier(std::optional<std::size_t> from_base,
                                                         std::optional<std::size_t> from_added) const {
  if (!from_base) return from_added;
  if (!from_added) return from_base;
  // Ids decide, since indexes do not follow dump order across the two lists: over a base of 100
  // nodes the first added node is index 100, yet it precedes base node 40 when its id is smaller.
  return id(*from_added) < id(*from_base) ? from_added : from_base;
}

// Merges two ascending match lists in one pass. `base_matches` holds base indexes and
// `added_matches` holds positions in the added list, not yet shifted; `visit` receives indexes of
// the patched list in both cases.
void SnapshotNodes::Patch::merged(const std::vector<std::size_t>& base_matches,
                                  const std::vector<std::size_t>& added_matches,
                                  const std::function<void(std::size_t)>& visit) const {
  std::size_t b = 0, a = 0;
  while (b < base_matches.size() || a < added_matches.size()) {
    // The order of the tests keeps both reads in range: the base match is read only while some are
    // left, and so is the added one.
    const bool take_added = b == base_matches.size() ||
                            (a < added_matches.size() && id(from_added(added_matches[a])) < id(base_matches[b]));
    if (take_added) visit(from_added(added_matches[a++]));
    else visit(base_matches[b++]);
  }
}

// Works on top of whatever the patch already hides and never makes a node visible again, so it
// serves a fresh patch and a copied one alike. `hidden` and `file_states` must already be sized to
// the base, and the base must be in id order.
void SnapshotNodes::apply_patch(Patch& patch, const std::set<std::string>& written,
                                const std::vector<backend::NodeRow>& rows) {
  const SnapshotNodes& kept = *patch.base;
  const std::size_t base_size = kept.size();
  std::size_t named_visible = patch.named_visible_base;
  // A node can be reached through its file, through a row's id or from an earlier patch; the test
  // keeps it in `hidden_nodes` once.
  auto hide_node = [&](std::uint32_t node) {
    if (patch.hidden[node]) return;
    patch.hidden[node] = true;
    patch.hidden_nodes.push_back(node);
  };
  auto hide_file = [&](std::size_t file) {
    if (patch.file_states[file] == Patch::FileState::Hidden) return;
    for (std::uint32_t node : kept.nodes_of_file(file)) hide_node(node);
    // Only a partly hidden file has a list of its visible nodes, so the entry goes when the file's
    // state changes.
    if (patch.file_states[file] == Patch::FileState::Partly) patch.visible_of_file.erase(static_cast<std::uint32_t>(file));
    patch.file_states[file] = Patch::FileState::Hidden;
    // The empty path stands for nodes of no file and was never in this count.
    if (!kept.file_path(file).empty()) --named_visible;
  };
  // Every node of a written file goes, found through the base's files
  // sorted by path rather than a pass over them all.
  for (const std::string& file : written)
    if (const std::optional<std::size_t> index = kept.file_index_of_path(file)) hide_file(*index);
  // So does a node of another file whose id a row now bears (the ids are
  // the list's order, so each is a binary search).
  std::set<std::uint32_t> partly;
  for (const backend::NodeRow& row : rows) {
    std::size_t low = 0, high = base_size;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (kept.id(middle) < row.id) low = middle + 1;
      else high = middle;
    }
    // A node hidden before needs nothing more: its file's state already accounts for it.
    if (low == base_size || kept.id(low) != row.id || patch.hidden[low]) continue;
    hide_node(static_cast<std::uint32_t>(low));
    // Files are gathered first, so that each one's visible list is made once, after every row has
    // hidden its node.
    partly.insert(static_cast<std::uint32_t>(kept.file_index_of(low)));
  }
  for (std::uint32_t file : partly) {
    if (patch.file_states[file] == Patch::FileState::Hidden) continue;
    std::vector<std::uint32_t> visible;
    for (std::uint32_t node : kept.nodes_of_file(file))
      if (!patch.hidden[node]) visible.push_back(node);
    // A file that loses its last node counts as hidden, which also lowers the count of named
    // files. With nodes 4 and 9, losing 4 leaves it partly visible with {9}; losing both hides it.
    if (visible.empty()) {
      hide_file(file);
    } else {
      patch.file_states[file] = Patch::FileState::Partly;
      patch.visible_of_file[file] = std::move(visible);
    }
  }
  // Nodes were added by file and then by row, possibly after those of an earlier patch, so
  // ascending order has to be restored.
  std::sort(patch.hidden_nodes.begin(), patch.hidden_nodes.end());
  patch.named_visible_base = named_visible;
}

std::shared_ptr<const SnapshotNodes> SnapshotNodes::with_patch(std::shared_ptr<Patch> patch,
                                                               std::vector<backend::NodeRow> added_rows) {
  // The added list is searched and merged in dump (id) order.
  std::sort(added_rows.begin(), added_rows.end(),
            [](const backend::NodeRow& a, const backend::NodeRow& b) { return a.id < b.id; });
  patch->added = build(added_rows);
  // The added files are patched files, which no visible base file is.
  const SnapshotNodes& added = *patch->added;
  patch->named_files = patch->named_visible_base + added.named_file_count();
  const std::size_t base_size = patch->base_size();
  // Nodes are grouped by file under their patched indexes, with running starts. Over a base of
  // 100, added files holding nodes {0, 2} and {1} give nodes 100, 102, 101 and starts 0, 2, 3.
  patch->added_file_nodes.clear();
  patch->added_file_starts.assign(1, 0);
  for (std::size_t file = 0; file < added.file_count(); ++file) {
    for (std::uint32_t node : added.nodes_of_file(file))
      patch->added_file_nodes.push_back(static_cast<std::uint32_t>(base_size + node));
    patch->added_file_starts.push_back(static_cast<std::uint32_t>(patch->added_file_nodes.size()));
  }
  // The constructor is private, which rules out make_shared.
  std::shared_ptr<SnapshotNodes> list(new SnapshotNodes());
  list->patch_ = std::move(patch);
  return list;
}

std::shared_ptr<const SnapshotNodes> SnapshotNodes::patched(std::shared_ptr<const SnapshotNodes> base,
                                                            std::set<std::string> files,
                                                            std::vector<backend::NodeRow> rows) {
  // Patches never stack: the earlier patch's added rows are dropped here, so `rows` must cover its
  // files as well as the new ones.
  if (base->patch_) {
    files.insert(base->patch_->files.begin(), base->patch_->files.end());
    base = base->patch_->base;
  }
  auto patch = std::make_shared<Patch>();
  patch->base = base;
  patch->hidden.assign(base->size(), false);
  patch->file_states.assign(base->file_count(), Patch::FileState::Visible);
  patch->named_visible_base = base->named_file_count();
  apply_patch(*patch, files, rows);
  // Moved only now, because apply_patch reads the files; the rows likewise are handed over last.
  patch->files = std::move(files);
  return with_patch(std::move(patch), std::move(rows));
}

std::shared_ptr<const SnapshotNodes> SnapshotNodes::patched_again(const std::shared_ptr<const SnapshotNodes>& list,
                                                                  std::set<std::string> written,
                                                                  std::vector<backend::NodeRow> rows) {
  if (!list->patch_) return patched(list, std::move(written), std::move(rows));
  const Patch& before = *list->patch_;
  // The rows read back before stay, but for the written files' (read
  // again) and those whose id a written file now bears (the store keeps
  // one row per id: it moved).
  std::vector<backend::NodeRow> added_rows;
  {
    // Holds views into the ids of `rows`, so this scope must close before the rows are moved from
    // below.
    std::unordered_set<std::string_view> moved;
    for (const backend::NodeRow& row : rows) moved.insert(row.id);
    const SnapshotNodes& added = *before.added;
    added_rows.reserve(added.size() + rows.size());
    for (std::size_t node = 0; node < added.size(); ++node) {
      const KeptNode kept = added.node(node);
      // Keeping a row whose id has moved to a written file would put that id in the added list
      // twice.
      if (moved.contains(kept.id) || written.contains(std::string(kept.file_path))) continue;
      added_rows.push_back({std::string(kept.id), std::string(kept.name), std::string(kept.node_type),
                            std::string(kept.file_path), kept.start_line, kept.end_line});
    }
  }
  auto patch = std::make_shared<Patch>();
  patch->base = before.base;
  // The state is copied, not changed in place, as other readers may still hold `list`.
  patch->hidden = before.hidden;
  patch->hidden_nodes = before.hidden_nodes;
  patch->file_states = before.file_states;
  patch->visible_of_file = before.visible_of_file;
  patch->named_visible_base = before.named_visible_base;
  // Only the written files are applied; what earlier patches hid came with the copied state.
  apply_patch(*patch, written, rows);
  patch->files = before.files;
  patch->files.insert(written.begin(), written.end());
  added_rows.insert(added_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  return with_patch(std::move(patch), std::move(added_rows));
}

std::shared_ptr<const SnapshotNodes> SnapshotNodes::patch_base() const { return patch_ ? patch_->base : nullptr; }

std::vector<std::uint32_t> SnapshotNodes::added_nodes() const {
  if (!patch_) return {};
  std::vector<std::uint32_t> added(patch_->added->size());
  for (std::size_t node = 0; node < added.size(); ++node)
    added[node] = static_cast<std::uint32_t>(patch_->from_added(node));
  return added;
}

std::span<const std::uint32_t> SnapshotNodes::hidden_nodes() const {
  if (!patch_) return {};
  return patch_->hidden_nodes;
}

// Added nodes are tested first because the hidden marks cover base indexes alone.
bool SnapshotNodes::is_visible(std::size_t index) const {
  return !patch_ || patch_->is_added(index) || patch_->visible(index);
}

std::optional<std::size_t> SnapshotNodes::index_of_id(std::string_view id) const {
  auto search = [id](const SnapshotNodes& list) -> std::optional<std::size_t> {
    std::size_t low = 0, high = list.size();
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (list.id(middle) < id) low = middle + 1;
      else high = middle;
    }
    if (low == list.size() || list.id(low) != id) return std::nullopt;
    return low;
  };
  // The patched list finds the node under its own numbering, which the view then turns into its
  // own.
  if (view_) return view_->at(view_->list->index_of_id(id));
  if (!patch_) return search(*this);
  // apply_patch hid any base node whose id an added row bears, so a hit here needs no look at the
  // base.
  if (auto added = search(*patch_->added)) return patch_->from_added(*added);
  auto kept = search(*patch_->base);
  if (kept && !patch_->visible(*kept)) return std::nullopt;
  return kept;
}

const std::set<std::string>& SnapshotNodes::patched_files() const {
  // A reference is returned, so the empty set must outlive the call.
  static const std::set<std::string> none;
  return patch_ ? patch_->files : none;
}

std::shared_ptr<const SnapshotNodes> SnapshotNodes::flattened_if_held() const {
  // Waits for a layout in progress in flattened(), which holds the same mutex.
  std::lock_guard lock(flattened_mutex_);
  return flattened_.lock();
}

// `self` must be the pointer that owns this list, since it is what an unpatched list returns.
std::shared_ptr<const SnapshotNodes> SnapshotNodes::flattened(const std::shared_ptr<const SnapshotNodes>& self) const {
  // A view's layout is its list's, with rows of its own.
  if (view_) return view_->list->flattened(view_->list);
  if (!patch_) return self;
  // Held while the list is laid out, so that a second reader waits for
  // this copy rather than lay out its own beside it.
  std::lock_guard lock(flattened_mutex_);
  if (auto held = flattened_.lock()) return held;
  const Patch& patch = *patch_;
  std::vector<std::size_t> visible_base, every_added(patch.added->size());
  visible_base.reserve(patch.base_size());
  for (std::size_t node = 0; node < patch.base_size(); ++node)
    if (patch.visible(node)) visible_base.push_back(node);
  // Plain positions from 0, because merged() shifts them itself.
  for (std::size_t node = 0; node < every_added.size(); ++node) every_added[node] = node;
  // With base ids a, c, e, where c is hidden, and added ids b, f, the rows arrive as a, b, e, f
  // and are numbered 0 to 3.
  auto flat = build_from([&](const std::function<void(const backend::NodeView&)>& visit) -> base::Status {
    patch.merged(visible_base, every_added, [&](std::size_t node) {
      const KeptNode kept = this->node(node);
      visit({kept.id, kept.name, kept.node_type, kept.file_path, kept.start_line, kept.end_line});
    });
    return {};
  });
  flattened_ = *flat;  // nodes in hand cannot fail
  return *flat;
}

}  // namespace mcp
