// The placeholder catalogue; see tool_catalogue.h.
#include "mcp/tool_catalogue.h"

namespace mcp {

// Builds the answer afresh on each call from the static rows alone, reading neither the server
// state nor a ToolTable, so handlers set there do not change the descriptions.
std::expected<nlohmann::json, std::string> TableToolCatalogue::list_tools(McpServerState&) {
  nlohmann::json tools = nlohmann::json::array();
  for (const ToolTableRow& row : tool_table_rows()) {
    tools.push_back({{"name", row.name},
                     {"description", not_built_text(row.name, row.subsystem)},
                     {"inputSchema", {{"type", "object"}, {"properties", nlohmann::json::object()}}}});
  }
  return nlohmann::json{{"tools", std::move(tools)}};
}

}  // namespace mcp
