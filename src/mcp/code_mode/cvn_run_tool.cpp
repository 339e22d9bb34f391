// The script tool's handler; see cvn_run_tool.h.
#include "mcp/code_mode/cvn_run_tool.h"

#include <memory>
#include <string>

#include "base/text.h"
#include "mcp/code_mode/preamble.h"
#include "mcp/code_mode/script_thread.h"

namespace mcp {

ToolResult handle_cvn_run(const ToolTable& tools, const CaptureToolCall& capture, McpServerState& state,
                          const nlohmann::json& arguments, RequestContext& context,
                          const sandbox::SandboxLimits& limits) {
  const auto code = arguments.is_object() ? arguments.find("code") : arguments.end();
  if (!arguments.is_object() || code == arguments.end() || !code->is_string())
    return std::unexpected("cvn_run requires 'code' (string)");
  // The code runs as given; only the emptiness test ignores the blanks.
  const std::string& script = code->get_ref<const std::string&>();
  if (base::trim(script).empty()) return std::unexpected("cvn_run: code is empty");

  sandbox::ScriptResult outcome = std::unexpected(sandbox::SandboxError::init_failed("the script did not run"));
  base::Status ran = sandbox::run_on_script_thread(sandbox::kScriptThreadStackBytes, [&] {
    auto host = std::make_shared<McpCodeModeHost>(tools, state, context, capture);
    outcome = sandbox::run_script(script, build_code_mode_preamble(), std::move(host), limits);
  });
  if (!ran) return std::unexpected("cvn_run join error: " + ran.error().one_line());
  if (!outcome) return std::unexpected("cvn_run: " + outcome.error().display());
  return std::move(*outcome);
}

ToolHandler make_cvn_run_handler(const ToolTable& tools, CaptureToolCall capture) {
  return [&tools, capture = std::move(capture)](McpServerState& state, const nlohmann::json& arguments,
                                                  RequestContext& context) {
    return handle_cvn_run(tools, capture, state, arguments, context);
  };
}

}  // namespace mcp
