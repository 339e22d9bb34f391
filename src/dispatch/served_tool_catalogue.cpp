/*
 * Answers a tool listing from inputs gathered afresh on every call: what the probe says of the
 * root's typed sources, the code-mode switch in the environment, the read-only tool names and the
 * `cvn_run` description.
 */
#include "dispatch/served_tool_catalogue.h"

#include <cstdlib>

#include "base/text.h"
#include "catalogue/tool_list.h"
#include "mcp/code_mode/agent_texts.h"
#include "mcp/code_mode/read_only_tools.h"
#include "mcp/server_state.h"

namespace dispatch {

bool code_mode_only_from_env() {
  const char* raw = std::getenv("CV_CODE_MODE_ONLY");
  if (!raw || !base::is_valid_utf8(raw)) return false;
  std::string value(base::trim(raw));
  // The cast matters because `tolower` is undefined for negative `char` values. `True` is lowered
  // to `true` and counts as set; `yes` does not.
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value == "1" || value == "on" || value == "true";
}

std::expected<nlohmann::json, std::string> ServedToolCatalogue::list_tools(mcp::McpServerState& state) {
  mcp::ToolListInputs inputs;
  inputs.has_typed_sources = probes_.has_typed_source_files(state.root);
  inputs.code_mode_only = code_mode_only_from_env();
  inputs.code_mode_tools = tool_policy::READ_ONLY_TOOLS;
  inputs.cvn_run_description = mcp::build_cvn_run_description();
  return mcp::tools_list_result(inputs);
}

}  // namespace dispatch
