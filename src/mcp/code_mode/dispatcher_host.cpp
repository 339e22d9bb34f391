// Refusal, argument parsing, the dispatcher call and output shaping.
#include "mcp/code_mode/dispatcher_host.h"

#include "mcp/code_mode/tool_table_host.h"

namespace mcp {

base::Result<std::string> McpCodeModeHost::call(std::string_view tool, std::string_view args_json) {
  auto accepted = accept_host_call(tool, args_json);
  if (!accepted) return std::unexpected(std::move(accepted.error()));
  const nlohmann::json& args = *accepted;

  ToolResult output = dispatch_tool(tools_, state_, tool, args, context_);
  if (!output) return base::fail(std::move(output.error()));
  if (capture_) capture_(state_, tool, args, context_.connection());
  return shape_tool_output_text(std::move(*output));
}

}  // namespace mcp
