// The MCP server's script host: a script's host calls run through the tool
// dispatcher, exactly as the remote console's tool steps do, behind the
// read-only policy. The tool's own text comes back (none of the per-call
// bookkeeping of `tools/call`: no compression, cap or reminders), shaped for
// the script; a tool's error text is the host call's error, unchanged.
//
// One host serves one run, on the run's thread; it borrows the table, the
// server state and the request's context, which outlive the run.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/code_mode/code_mode_host.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace mcp {

// Records a successful call in the session's reasoning graph.
using CaptureToolCall =
    std::function<void(McpServerState&, std::string_view tool, const nlohmann::json& arguments, std::uint64_t connection)>;

class McpCodeModeHost final : public sandbox::CodeModeHost {
 public:
  McpCodeModeHost(const ToolTable& tools, McpServerState& state, RequestContext& context, CaptureToolCall capture)
      : tools_(tools), state_(state), context_(context), capture_(std::move(capture)) {}

  base::Result<std::string> call(std::string_view tool, std::string_view args_json) override;

 private:
  const ToolTable& tools_;
  McpServerState& state_;
  RequestContext& context_;
  CaptureToolCall capture_;
};

}  // namespace mcp
