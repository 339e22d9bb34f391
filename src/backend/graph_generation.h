// GRAPH_GENERATION: a process-wide counter of stored file graphs.
//
// The per-file pass of the watcher raises it after every successful write
// (and a file's removal too); readers that keep a copy of the graph in
// memory (the tools' call-graph snapshot) compare it with the value they
// built from and rebuild when it moved. A second counter moves only when
// nodes may have changed, so that linking calls across files, which adds
// edges alone, does not throw away a kept node list. Lock-free; 0 at
// process start.
#pragma once

#include <cstdint>

namespace backend {

std::uint64_t graph_generation();
std::uint64_t node_generation();
// A file's graph was written or removed: both counters move. Returns the
// new graph generation.
std::uint64_t bump_graph_generation();
// Only edges were added or removed: the graph generation moves, the node
// generation stays.
std::uint64_t bump_edge_generation();

}  // namespace backend
