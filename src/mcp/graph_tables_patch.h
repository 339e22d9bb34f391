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
std::optional<std::shared_ptr<const GraphTables>> patch_kept_tables(McpServerState& state,
                                                                    const KeptGraphTables& kept,
                                                                    const std::shared_ptr<const SnapshotNodes>& list);

}  // namespace mcp
