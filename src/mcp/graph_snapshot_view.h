// The inside of a patched list's view in dump order (see
// SnapshotNodes::in_dump_order): which node of the patched list each index
// of the view reads, and the view's files as flattened() numbers them.
// Included by the node list's own sources only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "mcp/graph_snapshot_nodes.h"

namespace mcp {

struct SnapshotNodes::View {
  static constexpr std::uint32_t kNone = UINT32_MAX;

  std::shared_ptr<const SnapshotNodes> list;  // the patched list read through
  // View index -> the list's index, the visible nodes in dump order.
  std::vector<std::uint32_t> order;
  // And back, as runs of list indexes that the view reads in a row, in
  // list order, with the first run at or before every kBlock-th list index:
  // the visible nodes come in long runs between the few the patch hides or
  // adds, so a lookup reads a few runs where an array of every node's view
  // index stood (48 MB on the Linux tree, in each view held).
  struct Run {
    std::uint32_t list_start = 0;
    std::uint32_t view_start = 0;
    std::uint32_t length = 0;
  };
  static constexpr unsigned kBlockShift = 4;
  std::vector<Run> runs;
  std::vector<std::uint32_t> run_of_block;

  // The view index of the list's node; kNone for a node the patch hides.
  std::uint32_t position(std::size_t list_index) const {
    const std::size_t block = list_index >> kBlockShift;
    if (runs.empty() || block >= run_of_block.size()) return kNone;
    const auto from = runs.begin() + run_of_block[block];
    const auto to = block + 1 < run_of_block.size() ? runs.begin() + run_of_block[block + 1] + 1 : runs.end();
    auto after = std::upper_bound(from, to, list_index, [](std::size_t index, const Run& run) {
      return index < run.list_start;
    });
    if (after == from) return kNone;
    const Run& run = *(after - 1);
    if (list_index >= std::size_t{run.list_start} + run.length) return kNone;
    return static_cast<std::uint32_t>(run.view_start + (list_index - run.list_start));
  }
  // View file -> a file of the list bearing its path, in order of first
  // appearance in the view; and the list's file -> view file (kNone for a
  // file with no visible node).
  std::vector<std::uint32_t> files;
  std::vector<std::uint32_t> file_of_list_file;
  // The view's nodes of file f are file_nodes[file_starts[f] .. [f + 1]).
  std::vector<std::uint32_t> file_starts;
  std::vector<std::uint32_t> file_nodes;
  std::size_t named_files = 0;
  // The merge met a visible base node and an added one of the same id
  // (a patch hides such base nodes, so never yet): the ids do not ascend.
  bool id_met_twice = false;

  std::optional<std::size_t> at(std::optional<std::size_t> list_index) const {
    if (!list_index) return std::nullopt;
    return position(*list_index);
  }
  std::size_t file_of(std::size_t node) const { return file_of_list_file[list->file_index_of(order[node])]; }
};

}  // namespace mcp
