#include "dispatch/served_tool_hooks.h"

#include "mcp/code_mode/agent_texts.h"
#include "mcp/code_mode/cvn_run_tool.h"

namespace dispatch {

mcp::ToolCallHooks served_tool_call_hooks(const mcp::ToolTable& tools) {
  mcp::ToolCallHooks hooks;
  // Scripts record their successful calls the way `tools/call` does.
  hooks.cvn_run = mcp::make_cvn_run_handler(tools, hooks.capture_tool_call);
  return hooks;
}

std::function<std::string()> served_api_declarations() { return mcp::build_code_mode_declarations; }

}  // namespace dispatch
