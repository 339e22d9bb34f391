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
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace backend {

std::uint64_t graph_generation();
std::uint64_t node_generation();
// Any number of files' graphs were written or removed: both counters move.
// Returns the new graph generation.
std::uint64_t bump_graph_generation();
// The graph of this one file (stored form) was written or removed: the
// same, and the file is noted in a short journal, so that a copy of the
// node list can be patched with the rows of the files written since it was
// made instead of read whole again.
std::uint64_t bump_graph_generation_for_file(std::string_view file_path);

// The files whose graphs were written or removed after the node generation
// `since`, when every such write named its file and the journal still
// reaches back that far; none otherwise (then the whole node list must be
// read again).
std::optional<std::set<std::string>> files_written_since(std::uint64_t since);
// Only edges were added or removed: the graph generation moves, the node
// generation stays.
std::uint64_t bump_edge_generation();

}  // namespace backend
