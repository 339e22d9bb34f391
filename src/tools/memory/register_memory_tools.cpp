// Registration of the memory and prompt tools; see register_memory_tools.h.
#include "tools/memory/register_memory_tools.h"

#include "tools/memory/checkpoint_tool.h"
#include "tools/memory/config_tool.h"
#include "tools/memory/knowledge_tool.h"
#include "tools/memory/memory_tool.h"
#include "tools/memory/prompt_tools.h"

namespace handlers_memory {

// The handlers capture nothing: state, arguments and context arrive with each call, so the order
// of registration here does not matter to them.
void register_memory_tools(mcp::ToolTable& table) {
  table.set_handler("code_memory", [](mcp::McpServerState& state, const nlohmann::json& arguments,
                                      mcp::RequestContext& context) { return code_memory(state, arguments, context); });
  // The context is left out because code_config takes only the state and the arguments;
  // code_knowledge below is the same.
  table.set_handler("code_config", [](mcp::McpServerState& state, const nlohmann::json& arguments,
                                      mcp::RequestContext&) { return code_config(state, arguments); });
  table.set_handler("code_knowledge", [](mcp::McpServerState& state, const nlohmann::json& arguments,
                                         mcp::RequestContext&) { return code_knowledge(state, arguments); });
  table.set_handler("code_checkpoint",
                    [](mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context) {
                      return code_checkpoint(state, arguments, context);
                    });
  // Must be given this same table, not a copy, as the prompt handlers keep its address and look up
  // the tools that fill their slots through it.
  handlers_prompt::register_prompt_tools(table);
}

}  // namespace handlers_memory
