// QUIET_INDEX: one process-wide switch that silences the informational
// lines of the index runs (banners of failures and significant changes, and
// alerts, are printed regardless). Off at start; the squad command turns it
// on once before it indexes its worktrees and never turns it off. Read and
// written relaxed: it orders nothing.
#pragma once

#include <atomic>

namespace indexing {

inline std::atomic<bool> QUIET_INDEX{false};

inline bool quiet_index() { return QUIET_INDEX.load(std::memory_order_relaxed); }

}  // namespace indexing
