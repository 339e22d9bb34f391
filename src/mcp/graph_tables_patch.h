// The project's kept listing tables brought up to the graph as it is now
// by a patch rather than a read of every edge (see GraphTables::patched).
#pragma once

#include <memory>
#include <optional>

#include "mcp/graph_tables.h"

namespace mcp {

// The tables over `list` (the snapshot's list, in dump order) patched from
// `kept` when the journal names every write since they were built and the
// writes touch few enough nodes; none otherwise, when the tables are built
// whole. Reads the written files' and relinked callers' edges back from
// the store under a shared hold of its lock.
// With `makers`, tables kept without their list are let go of, the state's
// hold on them too, once the edges of the written sources are read back:
// their hashed ids before the patch is made, their edges once it is, so
// that the values derived again over the new tables never stand beside
// them. What made those values then goes to `makers`, for the caller to
// derive them again (derive_again); left empty when they were not let go
// of. Pass `kept` moved in, or the caller's copy holds them.
std::optional<std::shared_ptr<const GraphTables>> patch_kept_tables(McpServerState& state, KeptGraphTables kept,
                                                                    const std::shared_ptr<const SnapshotNodes>& list,
                                                                    std::optional<GraphTables::DerivedMakers>* makers = nullptr);

}  // namespace mcp
