// Refusal, argument parsing, the dispatcher call and output shaping.
#include "mcp/code_mode/dispatcher_host.h"

#include "mcp/code_mode/tool_table_host.h"

namespace mcp {

base::Result<std::string> McpCodeModeHost::call(std::string_view tool, std::string_view args_json) {
  if (auto refusal = code_mode_refusal(tool)) return base::fail(std::move(*refusal));

  // Any JSON value is accepted: the handler reads what it can by key.
  nlohmann::json args;
  try {
    args = nlohmann::json::parse(args_json);
  } catch (const nlohmann::json::parse_error& error) {
    return base::fail("invalid args JSON: {}", error.what());
  }

  ToolResult output = dispatch_tool(tools_, state_, tool, args, context_);
  if (!output) return base::fail(std::move(output.error()));
  if (capture_) capture_(state_, tool, args);
  return shape_tool_output_text(std::move(*output));
}

}  // namespace mcp
