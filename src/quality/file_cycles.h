// `code_cycles`: files that depend on one another in a ring through calls.
// The CALLS edges are lifted to file pairs, the strongly connected
// components of that file graph are found without recursion (a chain of a
// hundred thousand files must not exhaust the stack), and the largest
// components are listed. Reads the graph only.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "store/graph_rows.h"

namespace handlers_quality {

using FilePair = datalog_store::FileCallPair;

// Every component of the file graph (one-file components included), in the
// order the search completes them: a component comes before every
// component that can reach it.
std::vector<std::vector<std::string>> find_file_cycles(const std::vector<FilePair>& pairs);

// The answer text for pairs already fetched (filtering, components, output).
std::string render_file_cycles(std::vector<FilePair> pairs, std::uint64_t min_size, std::uint64_t max_cycles,
                               const std::optional<std::string>& path);

mcp::ToolResult code_cycles(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_quality
