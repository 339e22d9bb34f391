// The inside of a patched node list (see SnapshotNodes::patched): the base
// list, the rows of the patched files as a list of their own, and which of
// the base's nodes and files stay visible. Included by the node list's own
// sources only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "mcp/graph_snapshot_nodes.h"

namespace mcp {

struct SnapshotNodes::Patch {
  std::shared_ptr<const SnapshotNodes> base;
  std::shared_ptr<const SnapshotNodes> added;
  std::set<std::string> files;
  // Per base node: hidden by the patch; and those nodes in index order.
  std::vector<bool> hidden;
  std::vector<std::uint32_t> hidden_nodes;
  // Per base file: every node visible, every node hidden, or some hidden
  // (then `visible_of_file` lists the visible ones).
  enum class FileState : std::uint8_t { Visible, Hidden, Partly };
  std::vector<FileState> file_states;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> visible_of_file;
  // The added list's nodes of each file as indexes of the patched list.
  std::vector<std::uint32_t> added_file_nodes;
  std::vector<std::uint32_t> added_file_starts;
  std::size_t named_files = 0;
  // The base's named files that stay visible (wholly or partly).
  std::size_t named_visible_base = 0;

  std::size_t base_size() const { return base->size(); }
  bool visible(std::size_t base_node) const { return !hidden[base_node]; }
  // The patched list's index of an added node, and back.
  std::size_t from_added(std::size_t added_node) const { return base_size() + added_node; }
  bool is_added(std::size_t node) const { return node >= base_size(); }
  std::string_view id(std::size_t node) const {
    return is_added(node) ? added->id(node - base_size()) : base->id(node);
  }
  // The one of two candidates that comes first in dump (id) order.
  std::optional<std::size_t> earlier(std::optional<std::size_t> from_base, std::optional<std::size_t> from_added) const;
  // Calls `visit` with the base's matches that are visible and the added
  // list's matches, merged in dump order (each list hands its own in that
  // order).
  void merged(const std::vector<std::size_t>& base_matches, const std::vector<std::size_t>& added_matches,
              const std::function<void(std::size_t)>& visit) const;
};

}  // namespace mcp
