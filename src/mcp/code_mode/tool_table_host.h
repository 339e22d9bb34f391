// The script host of code mode: a table of host functions, tool name to
// (JSON arguments) -> JSON result or error, behind the read-only policy.
// The MCP server fills the table with adapters over its tool dispatcher; tests
// fill it with fakes. Calls are refused before the table is consulted when
// the name is `cvn_run` itself or outside `tool_policy::READ_ONLY_TOOLS`.
//
// The table is read-only after construction, so one host may serve
// concurrent runs when its functions are safe to share.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "mcp/code_mode/code_mode_host.h"

namespace mcp {

using HostFunction = std::function<base::Result<nlohmann::json>(const nlohmann::json& args)>;
using HostFunctionTable = std::map<std::string, HostFunction, std::less<>>;

class ToolTableHost : public sandbox::CodeModeHost {
 public:
  explicit ToolTableHost(HostFunctionTable functions) : functions_(std::move(functions)) {}

  base::Result<std::string> call(std::string_view tool, std::string_view args_json) override;

 private:
  HostFunctionTable functions_;
};

// The refusal of a tool that may change state, naming it three times.
std::string not_available_in_code_mode(std::string_view tool);

// Why a script may not call `tool`: the script tool itself, or a name
// outside `tool_policy::READ_ONLY_TOOLS`. None for a tool it may call.
// Every code-mode host checks this before it runs anything.
std::optional<std::string> code_mode_refusal(std::string_view tool);

// A tool's output text as the script should see it: structured JSON as it
// stands, anything else (prose, or a bare JSON string literal) as one string.
// For adapters over handlers that answer with text.
nlohmann::json shape_tool_output(std::string_view output);

// The same shaping as JSON text: structured output is passed on byte for
// byte (key order and number spelling as the tool wrote them), anything
// else is encoded as one JSON string. Text that is not valid UTF-8 is
// mended, not refused, so the script still gets the rest of the output.
std::string shape_tool_output_text(std::string output);

// What every host does first with a script's call: the refusal of a tool
// scripts may not reach, then the arguments, any JSON value (handlers read
// what they can by key).
base::Result<nlohmann::json> accept_host_call(std::string_view tool, std::string_view args_json);

}  // namespace mcp
