// The intent classification tool; see intent_tool.h.
#include "tools/navigation/intent_tool.h"

#include "tools/navigation/conventions.h"
#include "tools/navigation/intent_classifier.h"
#include "tools/navigation/quick_query.h"

namespace handlers_core {

mcp::ToolResult handle_intent_classify(const nlohmann::json& arguments,
                                       const std::function<bool(std::string_view)>& names_symbol) {
  auto prompt = required_text_parameter(arguments, "prompt");
  if (!prompt) return std::unexpected(prompt.error());
  // A blank prompt, or one no template fits, is still a successful result here; only a failed
  // parameter read returns an error.
  return mcp::intent_match_text(intent::classify_intent(*prompt, names_symbol));
}

void register_intent_tool(mcp::ToolTable& table) {
  table.set_handler("intent_classify", [](mcp::McpServerState& state, const nlohmann::json& arguments,
                                          mcp::RequestContext&) {
    // Passing the graph's names lets "who calls the parse function" yield `parse` at 0.9 if the
    // graph holds it; without them the captured "the" would stay, at 0.3.
    return handle_intent_classify(arguments, graph_symbol_namer(state));
  });
}

}  // namespace handlers_core
