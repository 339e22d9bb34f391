// GRAPH_GENERATION: a process-wide counter of stored file graphs.
//
// The per-file pass of the watcher raises it after every successful write;
// readers that keep a copy of the graph in memory (the tools' call-graph
// snapshot) compare it with the value they built from and rebuild when it
// moved. Lock-free; 0 at process start.
#pragma once

#include <cstdint>

namespace backend {

std::uint64_t graph_generation();
// Adds one and returns the new value.
std::uint64_t bump_graph_generation();

}  // namespace backend
