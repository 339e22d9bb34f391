#include "dispatch/served_tool_hooks.h"

#include "mcp/agenda.h"
#include "mcp/code_mode/agent_texts.h"
#include "mcp/code_mode/cvn_run_tool.h"
#include "mcp/output_compression.h"
#include "mcp/token_count.h"

namespace dispatch {

mcp::ToolCallHooks served_tool_call_hooks(const mcp::ToolTable& tools) {
  mcp::ToolCallHooks hooks;
  hooks.count_tokens = [](std::string_view text) { return mcp::count_tokens(text); };
  hooks.compress_output = [](const mcp::CompressionSettings& settings, std::string text) {
    compress::CompressionResult result = compress::compress_output(settings, text);
    return mcp::CompressionOutcome{std::move(result.text), std::move(result.label), result.tokens_before,
                                   result.tokens_after};
  };
  hooks.agenda_reminder = [](mcp::McpServerState& state) { return mcp::pending_reminder(state); };
  // Scripts record their successful calls the way `tools/call` does.
  hooks.cvn_run = mcp::make_cvn_run_handler(tools, hooks.capture_tool_call);
  return hooks;
}

std::function<std::string()> served_api_declarations() { return mcp::build_code_mode_declarations; }

}  // namespace dispatch
