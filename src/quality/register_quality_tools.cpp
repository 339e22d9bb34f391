// See register_quality_tools.h.
#include "quality/register_quality_tools.h"

#include "mcp/dead_game_tool.h"
#include "quality/annotations.h"
#include "quality/dead_code.h"
#include "quality/duplicate_bodies.h"
#include "quality/file_cycles.h"
#include "quality/pattern_tools.h"
#include "quality/test_coverage.h"
#include "quality/test_mentions.h"

namespace handlers_quality {
namespace {

using Plain = mcp::ToolResult (*)(mcp::McpServerState&, const nlohmann::json&);
using Rooted = mcp::ToolResult (*)(const std::filesystem::path&, const nlohmann::json&);

// Adapts a handler that needs the server state to the table's three-argument form, dropping the
// request context. The lambda copies the function pointer, so nothing refers to this call's locals
// afterwards.
void plug(mcp::ToolTable& table, std::string_view name, Plain handler) {
  table.set_handler(name, [handler](mcp::McpServerState& state, const nlohmann::json& arguments,
                                    mcp::RequestContext&) { return handler(state, arguments); });
}

// For handlers that need only the project root: they get `state.root` at the time of each call and
// no other part of the state.
void plug_rooted(mcp::ToolTable& table, std::string_view name, Rooted handler) {
  table.set_handler(name, [handler](mcp::McpServerState& state, const nlohmann::json& arguments,
                                    mcp::RequestContext&) { return handler(state.root, arguments); });
}

}  // namespace

void register_quality_tools(mcp::ToolTable& table) {
  plug(table, "code_dead", code_dead);
  plug(table, "code_cycles", code_cycles);
  plug(table, "code_duplicates", code_duplicates);
  plug(table, "code_test_coverage", code_test_coverage);
  plug(table, "code_test_for", code_test_for);
  plug_rooted(table, "code_annotate", code_annotate);
  plug(table, "code_patterns_detected", handlers_patterns::code_patterns_detected);
  plug(table, "code_pattern_fix", handlers_patterns::code_pattern_fix);
  // The review's scan takes its dead code from the analysis code_dead uses,
  // so an override or `__init__` is not put to an agent as unreachable, and
  // its functions and calls from the rows that analysis read.
  mcp::register_deadgame_tool(table, [](mcp::McpServerState& state) -> std::expected<mcp::ScanGraph, std::string> {
    // The graph is read on each scan, not at registration, and a failure is passed on as the
    // scan's error.
    auto graph = read_dead_code_graph(state);
    if (!graph) return std::unexpected(graph.error());
    mcp::ScanGraph scanned;
    // Must come before the moves below, because it reads the nodes and edges that they may empty.
    scanned.runs_without_call = ids_run_without_a_call(state.root, graph->nodes, graph->edges);
    // The rows already read are handed over when there are some; otherwise they are built from the
    // nodes.
    scanned.nodes = graph->rows.empty() ? owned_rows(graph->nodes) : std::move(graph->rows);
    scanned.edges = std::move(graph->edges);
    return scanned;
  });
}

}  // namespace handlers_quality
