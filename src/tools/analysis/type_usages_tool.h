// `code_type_usages`: where a type is used: the graph's users of the type
// (USES_TYPE edges, through `Backend::type_users`, of every language),
// completed by the lines of the TypeScript, Python, C and C++ files that
// name it as a type (the files rg finds holding the name as a word, read
// through their syntax trees), each line classed as a parameter, variable
// or return-type use. Groups of at most fifteen lines each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_analysis {

struct TypeUseRecord {
  std::string file;  // as shown: stored paths without "./"
  std::string text;
  std::int64_t line = 0;  // one-based
  std::string key;        // the user's node kind, or "parameter", "variable", "return"
};

// "parameter" when the line holds "(" and ":", else "return" when it holds
// "->", "=>" or "):", else "variable".
std::string_view classify_type_use(std::string_view text);

// The search hits of rg's "file:line:text" output appended to `records`,
// skipping kinds the filter drops and places already listed.
void add_search_hits(std::string_view output, const std::optional<std::string>& usage_kind,
                     std::vector<TypeUseRecord>& records);

std::string render_type_usages(const std::vector<TypeUseRecord>& records);

mcp::ToolResult handle_code_type_usages(mcp::McpServerState& state, const nlohmann::json& arguments,
                                        mcp::RequestContext& context);

}  // namespace handlers_analysis
