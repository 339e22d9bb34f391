// Plugs the call-graph and project-shape handlers into the tool table; see
// symbol_graph_tools.h.
#include "tools/navigation/symbol_graph_tools.h"

#include "tools/navigation/callees.h"
#include "tools/navigation/callers.h"
#include "tools/navigation/context.h"
#include "tools/navigation/hotspots.h"
#include "tools/navigation/overview.h"
#include "tools/navigation/related.h"
#include "tools/navigation/summary.h"

namespace handlers_core {
namespace {

using PlainHandler = mcp::ToolResult (*)(mcp::McpServerState&, const nlohmann::json&);

// Bridges the two handler shapes: the table calls with three arguments, a plain handler takes two,
// so the request context is dropped here and such a handler never sees it.
mcp::ToolHandler adapt(PlainHandler handler) {
  // The pointer is captured by value because the returned closure outlives this call's parameter.
  return [handler](mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext&) {
    return handler(state, arguments);
  };
}

}  // namespace

void register_symbol_graph_tools(mcp::ToolTable& table) {
  // The `_served` handlers take the request context as well, so they are bound directly instead of
  // through `adapt`. The lambdas capture nothing: state arrives with each call.
  table.set_handler("code_callers",
                    [](mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context) {
                      return handle_code_callers_served(state, arguments, context);
                    });
  table.set_handler("code_callees",
                    [](mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context) {
                      return handle_code_callees_served(state, arguments, context);
                    });
  table.set_handler("code_context",
                    [](mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context) {
                      return handle_code_context_served(state, arguments, context);
                    });
  // From here on the handlers must match `PlainHandler` exactly; one that gains a context
  // parameter no longer converts and needs a three-argument lambda like those above.
  table.set_handler("code_related", adapt(&handle_code_related));
  table.set_handler("code_summary", adapt(&handle_code_summary));
  table.set_handler("code_hotspots", adapt(&handle_code_hotspots));
  table.set_handler("code_overview", adapt(&handle_code_overview));
}

}  // namespace handlers_core
