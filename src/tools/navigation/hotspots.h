// `code_hotspots`: the code that deserves attention first, by one of three
// measures: most called functions ("called"), most connected symbols
// ("complex") and largest code blocks by line span ("large").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/graph_store.h"
#include "mcp/tool_dispatcher.h"

namespace mcp {
class GraphTables;
}

namespace handlers_core {

// Arguments `type` (default "called") and `limit` (default 10).
mcp::ToolResult handle_code_hotspots(mcp::McpServerState& state, const nlohmann::json& arguments);

// One code block of the "large" listing (every node but FILE and IMPORT
// rows), in node-list order; the intent pre-run lists the same blocks.
struct CodeBlock {
  const backend::NodeRow* row = nullptr;
  std::int64_t line_count = 0;  // end − start, 0 when negative
};
std::vector<CodeBlock> code_blocks(const std::vector<backend::NodeRow>& nodes);

// The listing for a measure; `limit` is a count, a negative one counts as
// 0. An unknown measure gives the fixed hint text.
std::string render_hotspots(std::string_view type, std::int64_t limit, const std::vector<backend::NodeRow>& nodes,
                            const std::vector<backend::EdgeRow>& edges);

// The same listing over the server's kept tables, from the ranking kept
// with them: what render_hotspots gives of the rows the tables were built
// from.
std::string kept_hotspots(const mcp::GraphTables& tables, std::string_view type, std::int64_t limit);

}  // namespace handlers_core
