// The MCP tool catalogue as data: one row per tool that `tools/list`
// serves, in list order. A row holds the tool's name, the text the agent
// reads, its input schema as JSON text, its list position (1-based, before
// any filter) and the handler family that answers it.
//
// The table is constant and shared by every thread; nothing in it depends
// on a setting or on the served project. The one text not held here is the
// description of the script tool `cvn_run`: code mode generates it from its
// wrapper table, and the list builder takes it as an input.
#pragma once

#include <span>
#include <string_view>

namespace mcp {

// Which subsystem's handlers answer a tool.
enum class ToolFamily {
  Navigation,
  Analysis,
  Refactoring,
  Quality,
  SourceSchemaHistory,
  Memory,
  Workflow,
  ServerCore,
};

std::string_view family_name(ToolFamily family);

struct ToolDefinition {
  int position = 0;
  ToolFamily family = ToolFamily::Navigation;
  std::string_view name;
  // Empty only for `cvn_run`, whose text comes from code mode.
  std::string_view description;
  // A JSON Schema object: `type` "object", `properties`, and `required`
  // where the tool has one.
  std::string_view input_schema;
};

// The name of the script tool; always the last row.
inline constexpr std::string_view kScriptToolName = "cvn_run";

// All rows, in list order (position 1 first).
std::span<const ToolDefinition> tool_catalogue();

}  // namespace mcp
