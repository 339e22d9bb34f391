// Policy checks, argument parsing and result encoding around the table.
#include "mcp/code_mode/tool_table_host.h"

#include <fmt/format.h>

#include "base/json_text.h"
#include "mcp/code_mode/read_only_tools.h"

namespace mcp {

// Answers a script's tool call: the name is checked against the read-only policy, the arguments
// are parsed, the table is searched, and the function's result is dumped as JSON text. A refusal,
// bad arguments, an unknown name or a failed function comes back as an error. The two shaping
// functions serve tools that answer with text.
std::string not_available_in_code_mode(std::string_view tool) {
  return fmt::format(
      "{0} is not available inside cvn_run (code-mode is read-only). Tools that change state — edit "
      "files, run shell, write memory/graph/config — are native tools that prompt the user for "
      "approval; call {0} directly instead. (If {0} is genuinely read-only it must be added to "
      "tool_policy::READ_ONLY_TOOLS.)",
      tool);
}

std::optional<std::string> code_mode_refusal(std::string_view tool) {
  // Tested first so that a nested run gets its own message, not the advice below to call the tool
  // directly.
  if (tool == "cvn_run") return "cvn_run cannot be called from inside cvn_run";
  if (!tool_policy::is_read_only(tool)) return not_available_in_code_mode(tool);
  return std::nullopt;
}

nlohmann::json shape_tool_output(std::string_view output) {
  nlohmann::json parsed = base::parse_json_or_discarded(output);
  // The text 42 becomes a number, but "hi" in quotes becomes a four-character string that keeps
  // its quotes.
  if (!parsed.is_discarded() && !parsed.is_string()) return parsed;
  return nlohmann::json(std::string(output));
}

std::string shape_tool_output_text(std::string output) {
  if (base::accept_json(output)) {
    // In accepted JSON the first character after the blanks tells a string literal from other
    // values, so no tree need be built.
    const auto first = output.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && output[first] != '"') return output;
  }
  return nlohmann::json(std::move(output)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

base::Result<nlohmann::json> accept_host_call(std::string_view tool, std::string_view args_json) {
  if (auto refusal = code_mode_refusal(tool)) return base::fail(std::move(*refusal));
  try {
    return base::parse_json_or_throw(args_json);
  } catch (const nlohmann::json::parse_error& error) {
    return base::fail("invalid args JSON: {}", error.what());
  }
}

base::Result<std::string> ToolTableHost::call(std::string_view tool, std::string_view args_json) {
  auto accepted = accept_host_call(tool, args_json);
  if (!accepted) return std::unexpected(std::move(accepted.error()));
  const nlohmann::json& args = *accepted;

  const auto function = functions_.find(tool);
  // Reached only by names the policy allows, so this means the table has no entry for a permitted
  // tool.
  if (function == functions_.end()) return base::fail("Unknown tool: {}", tool);
  base::Result<nlohmann::json> result = function->second(args);
  if (!result) return base::fail(result.error().one_line());
  // Text that is not valid UTF-8 is mended, not refused: the script still
  // gets the rest of the output.
  return result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace mcp
