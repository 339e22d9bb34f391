// See kept_tables.h.
#include "tools/navigation/kept_tables.h"

#include "tools/navigation/conventions.h"

namespace handlers_core {

std::expected<mcp::GraphTablesAccess, std::string> kept_tables_with_edges(mcp::McpServerState& state) {
  {
    auto access = lock_backend(state);
    if (!access) return std::unexpected(std::move(access.error()));
    // The graph service's tables are a fresh dump for one call: no gain
    // over its rows.
    if (!(*access)->embedded_store()) return nullptr;
  }
  auto tables = mcp::load_graph_tables(state, {.edges = true});
  if (!tables || !*tables || !(*tables)->holds_list() || !(*tables)->has_edges()) return nullptr;
  return std::move(*tables);
}

}  // namespace handlers_core
