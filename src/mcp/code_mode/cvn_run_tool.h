// `cvn_run`, the script tool of code mode, as a tool handler: it checks the
// `code` argument, runs the script in a fresh sandbox on a thread of its
// own, and gives the script's value as JSON text. Host calls of the script
// go through the tool dispatcher, limited to the read-only tools.
//
// Reached only through `tools/call`; the dispatcher's table does not hold it,
// so neither a script nor the remote console can start another script.
// Thread-safe: concurrent calls each get their own thread and runtime.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/code_mode/dispatcher_host.h"
#include "mcp/code_mode/script_runner.h"
#include "mcp/tool_dispatcher.h"

namespace mcp {

// The script's JSON text ("null" when it returns nothing), or the error
// text: "cvn_run requires 'code' (string)", "cvn_run: code is empty",
// "cvn_run: {sandbox failure}" or "cvn_run join error: {reason}".
ToolResult handle_cvn_run(const ToolTable& tools, const CaptureToolCall& capture, McpServerState& state,
                          const nlohmann::json& arguments, RequestContext& context,
                          const sandbox::SandboxLimits& limits = sandbox::kScriptToolLimits);

// The handler `tools/call` runs for `cvn_run`, with the fixed limits. The
// table must outlive the handler.
ToolHandler make_cvn_run_handler(const ToolTable& tools, CaptureToolCall capture);

}  // namespace mcp
