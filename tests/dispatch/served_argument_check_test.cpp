// The served tool table checks every call's arguments against the schemas
// `tools/list` serves, so the two never disagree: for every listed tool, a
// call passing each of its listed arguments (with a value of the declared
// type) passes the check, and a name it does not list is refused.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dispatch/mcp_serving.h"
#include "dispatch/served_tool_catalogue.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

json value_of_type(const json& property) {
  const json type = property.contains("type") && property["type"].is_array() ? property["type"][0]
                                                                               : property.value("type", json("string"));
  if (type == "integer" || type == "number") return 1;
  if (type == "boolean") return true;
  if (type == "array") return json::array();
  if (type == "object") return json::object();
  return "x";
}

TEST(ServedArgumentCheck, EveryListedArgumentPassesAndNoOtherDoes) {
  testing_support::TempDir dir;
  dir.write("main.ts", "export const x = 1;\n");  // so code_type_usages is listed too
  mcp::McpServerState state;
  state.root = dir.path();
  dispatch::ServedToolCatalogue catalogue;
  const auto listed = catalogue.list_tools(state);
  ASSERT_TRUE(listed.has_value());
  const mcp::ToolTable& tools = *dispatch::mcp_server_plugins().tools;

  std::size_t checked = 0;
  for (const json& tool : (*listed)["tools"]) {
    const std::string name = tool["name"];
    SCOPED_TRACE(name);
    json every = json::object();
    const json properties = tool["inputSchema"].value("properties", json::object());
    for (const auto& [argument, property] : properties.items())
      every[argument] = value_of_type(property);
    EXPECT_EQ(tools.refused_arguments(name, every), std::nullopt) << every.dump();
    json with_stray = every;
    with_stray["not_an_argument_of_any_tool"] = 1;
    EXPECT_NE(tools.refused_arguments(name, with_stray), std::nullopt);
    ++checked;
  }
  EXPECT_EQ(checked, 129u);
}

}  // namespace
