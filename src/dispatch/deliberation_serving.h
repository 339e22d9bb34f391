// The MCP server's deliberation engine: one per server state, kept for the
// server's life in its `deliberation` slot, and swept every 300 s under its
// lock (sessions finished or failed an hour ago are forgotten). Both
// serving modes run this step right after building their state, so the
// daemon's shared state is swept too.
#pragma once

#include "agent/shared_deliberation_engine.h"
#include "mcp/server_state.h"

namespace dispatch {

// Fills the slot with a new engine and starts its sweep.
void add_deliberation_engine(mcp::McpServerState& state, agent::SweepSettings sweep = {});

// The server's engine, or null before the step ran.
std::shared_ptr<agent::SharedDeliberationEngine> deliberation_engine(const mcp::McpServerState& state);

}  // namespace dispatch
