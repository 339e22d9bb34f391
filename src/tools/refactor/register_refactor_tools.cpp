// See register_refactor_tools.h.
#include "tools/refactor/register_refactor_tools.h"

#include "tools/refactor/apply_batch.h"
#include "tools/refactor/flow_views.h"
#include "tools/refactor/history_tools.h"
#include "tools/refactor/propagate.h"
#include "tools/refactor/rename_symbol.h"
#include "tools/refactor/safe_move.h"
#include "tools/refactor/verify_edit.h"

namespace handlers_refactor {

namespace {

using Plain = mcp::ToolResult (*)(mcp::McpServerState&, const nlohmann::json&);

void plug(mcp::ToolTable& table, std::string_view name, Plain handler) {
  // The lambda copies the function pointer, so it stays valid after this call returns. It drops
  // the RequestContext: a handler that needs the context cannot be plugged in this way and has to
  // be set on the table directly.
  table.set_handler(name, [handler](mcp::McpServerState& state, const nlohmann::json& arguments,
                                    mcp::RequestContext&) { return handler(state, arguments); });
}

}  // namespace

// Each string is the name its handler is stored under, and nothing ties it to the function beside
// it. Every handler has the same signature, so a mismatched pair would still compile and answer
// the wrong tool.
void register_refactor_tools(mcp::ToolTable& table) {
  plug(table, "code_apply_batch", handle_code_apply_batch);
  plug(table, "code_history", handle_code_history);
  plug(table, "code_revert", handle_code_revert);
  plug(table, "code_rename_symbol", handle_code_rename_symbol);
  plug(table, "code_safe_move", handle_code_safe_move);
  plug(table, "code_slice", handle_code_slice);
  plug(table, "code_dataflow", handle_code_dataflow);
  plug(table, "code_cfg", handle_code_cfg);
  plug(table, "code_cpg", handle_code_cpg);
  plug(table, "code_propagate", handle_code_propagate);
  plug(table, "code_verify_edit", handle_code_verify_edit);
}

}  // namespace handlers_refactor
