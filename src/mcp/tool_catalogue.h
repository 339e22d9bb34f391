// Where `tools/list` gets its answer: a provider of the {"tools": [...]}
// value. The tool catalogue plugs in here; until it is wired, the table
// catalogue lists every name of the tool table with a placeholder text.
//
// Implementations are called from many request threads at once.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace mcp {

class ToolCatalogue {
 public:
  virtual ~ToolCatalogue() = default;
  // The whole `tools/list` result, or a failure text answered as -32603.
  virtual std::expected<nlohmann::json, std::string> list_tools(McpServerState& state) = 0;
};

// Every row of the tool table, in table order, with an open object schema;
// the script tool is not listed because nothing serves it yet.
class TableToolCatalogue final : public ToolCatalogue {
 public:
  std::expected<nlohmann::json, std::string> list_tools(McpServerState& state) override;
};

}  // namespace mcp
