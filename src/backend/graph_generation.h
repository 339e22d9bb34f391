// GRAPH_GENERATION: a process-wide counter of the graph changes made by the
// watcher's per-file pass. It goes up by one after every successful file
// write of that pass; a reader that keeps an in-memory copy of the graph
// (the tools' graph snapshot) records the value it loaded at and reloads
// once the counter has moved. The bulk index pool does not bump it: its
// callers reload after the run as a whole.
//
// Threads: atomic; readers see a value at least as new as the last write
// that happened before them.
#pragma once

#include <atomic>
#include <cstdint>

namespace backend {

inline std::atomic<std::uint64_t> GRAPH_GENERATION{0};

std::uint64_t graph_generation();
// Called after a write has landed; returns the new value.
std::uint64_t bump_graph_generation();

}  // namespace backend
