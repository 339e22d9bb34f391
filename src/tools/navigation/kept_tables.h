// The server's kept graph tables for a tool that reads every node and
// edge: with them it answers from numbered edges in memory, where reading
// the store's rows again took seconds and a GB a call on a tree of
// millions of nodes.
#pragma once

#include <expected>
#include <string>

#include "mcp/graph_tables.h"
#include "mcp/server_state.h"

namespace handlers_core {

// The kept tables, with their node list and edges, when the embedded store
// serves and has them laid out; null when it does not (the caller then
// reads the store's rows), or the lock's error.
std::expected<mcp::GraphTablesAccess, std::string> kept_tables_with_edges(mcp::McpServerState& state);

}  // namespace handlers_core
