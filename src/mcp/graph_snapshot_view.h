// The inside of a patched list's view in dump order (see
// SnapshotNodes::in_dump_order): which node of the patched list each index
// of the view reads, and the view's files as flattened() numbers them.
// Included by the node list's own sources only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "mcp/graph_snapshot_nodes.h"

namespace mcp {

struct SnapshotNodes::View {
  static constexpr std::uint32_t kNone = UINT32_MAX;

  std::shared_ptr<const SnapshotNodes> list;  // the patched list read through
  // View index -> the list's index, the visible nodes in dump order; and
  // back (kNone for a node the patch hides).
  std::vector<std::uint32_t> order;
  std::vector<std::uint32_t> position;
  // View file -> a file of the list bearing its path, in order of first
  // appearance in the view; and the list's file -> view file (kNone for a
  // file with no visible node).
  std::vector<std::uint32_t> files;
  std::vector<std::uint32_t> file_of_list_file;
  // The view's nodes of file f are file_nodes[file_starts[f] .. [f + 1]).
  std::vector<std::uint32_t> file_starts;
  std::vector<std::uint32_t> file_nodes;
  std::size_t named_files = 0;

  std::optional<std::size_t> at(std::optional<std::size_t> list_index) const {
    if (!list_index) return std::nullopt;
    return position[*list_index];
  }
  std::size_t file_of(std::size_t node) const { return file_of_list_file[list->file_index_of(order[node])]; }
};

}  // namespace mcp
