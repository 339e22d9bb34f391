// `code_taint_audit`; see taint_audit.h.
#include "tools/analysis/taint_audit.h"

#include <fmt/format.h>

#include "store/datalog_store.h"
#include "store/value_decoding.h"
#include "tools/navigation/conventions.h"

namespace handlers_analysis {

// A route's handler is the function its HANDLES_ROUTE edge names, or the
// route node itself: a Python view under @app.route and an inline
// JavaScript callback are stored as the route, which then carries the
// TAINTS edge and points HANDLES_ROUTE at its file. The shared `file_path`
// joins the handler with every node of its file, so the agent is one
// whose AUTHORED_BY edge leaves a node of that file.
const std::string_view kTaintAuditQuery =
    "\nhandler[route, fn] := *code_edge{source: route, target: fn, relation: \"HANDLES_ROUTE\"}\n"
    "handler[route, fn] := *code_edge{source: route, relation: \"HANDLES_ROUTE\"}, fn = route\n"
    "?[route_name, fn_name, category, agent] :=\n"
    "    handler[route, fn],\n"
    "    *code_edge{source: fn, target: sink, relation: \"TAINTS\"},\n"
    "    *code_node{id: sink, name: category},\n"
    "    *code_node{id: fn, name: fn_name, file_path},\n"
    "    *code_node{id: route, name: route_name},\n"
    "    *code_node{id: filenode, file_path},\n"
    "    *code_edge{source: filenode, target: author, relation: \"AUTHORED_BY\", target_name: agent}\n";

mcp::ToolResult handle_code_taint_audit(mcp::McpServerState& state, const nlohmann::json& /*arguments*/,
                                        mcp::RequestContext& /*context*/) {
  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(std::move(access.error()));
  datalog_store::DatalogStore* store = (*access)->embedded_store();
  if (!store) return std::unexpected(std::string("code_taint_audit is only available on the local Datalog backend."));
  auto result = store->run_script(kTaintAuditQuery, datalog::Mode::ReadOnly);
  if (!result) return std::unexpected(fmt::format("audit query error: {}", result.error().message()));
  if (result->rows.empty())
    return std::string(
        "No AI-written, internet-reachable tainted flows found. (Requires provenance, HANDLES_ROUTE handlers, and "
        "TAINTS edges — enable cross-file taint with CV_TAINT_INTERPROC for full coverage.)");
  auto cell = [](const auto& row, std::size_t at) {
    return at < row.size() ? datalog_store::value_as_string(row[at]).value_or("") : std::string();
  };
  std::string out = fmt::format("{} AI-written, internet-reachable taint finding(s):\n", result->rows.size());
  for (const auto& row : result->rows)
    out += fmt::format("  {} → {}  [{} sink]  — AI-written by {}\n", cell(row, 0), cell(row, 1), cell(row, 2),
                       cell(row, 3));
  return out;
}

}  // namespace handlers_analysis
