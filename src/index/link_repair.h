// Bringing back links across files that a graph lost: the calls and bases
// the resolvers link are recorded in the store with the files that make
// them, so every link can be made again from the store alone. An index run
// that finds no file changed since the last complete index, but the graph
// holding fewer edges than that index left, makes every link due again
// (the next resolution relinks the whole graph from its records); a graph
// an older build wrote, which records no calls, is indexed again in full.
//
// Blocking, on the caller's thread; lines go to standard error.
#pragma once

#include "backend/backend.h"
#include "index/index_state.h"

namespace indexing {

// Whether every stored file's calls are recorded. A graph service keeps
// no records and counts as recorded; a graph that cannot be asked counts
// as recorded too (the run goes on as before).
bool links_are_recorded(const backend::Backend& backend);

// When `counts` (the graph now) holds fewer edges than `state` (the last
// complete index) recorded, beyond the `removed_as_due` links that the
// relinking of due sources just removed, every link is made due again.
// True when it was.
bool relink_if_links_lost(const backend::Backend& backend, const backend::GraphCounts& counts,
                          const IndexState& state, std::uint64_t removed_as_due = 0);

}  // namespace indexing
