// `code_related`: one symbol's own picture built from the graph: kind and
// place, numbered code, the names of its callers and callees, a few other
// symbols of its file, optionally the callers of its callers, and the
// knowledge notes and insights about it. Every list is capped so the answer
// stays short whatever the graph.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/graph_store.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

// Arguments `name` (required, matched without regard to ASCII case) and
// `depth` (default 1; 2 or more adds callers of callers; a negative one counts as 0).
mcp::ToolResult handle_code_related(mcp::McpServerState& state, const nlohmann::json& arguments);

// The rows of the found row's file (byte-exact path) other than itself and
// other than FILE and IMPORT rows, in list order, at most `limit`.
std::vector<backend::NodeRow> same_file_nodes(const std::vector<backend::NodeRow>& rows,
                                              const backend::NodeRow& found, std::size_t limit);

// The first `n` names, unchanged.
std::vector<std::string> first_names(const std::vector<std::string>& names, std::size_t n);

// "[{subject}] {note}\n", shared with `code_context`.
std::string knowledge_line(const backend::KnowledgeRecord& record);
// "({subject}) --[{predicate}]--> ({object})  conf={:.2}\n", shared with
// `code_context`.
std::string insight_line(const backend::InsightRecord& record);

}  // namespace handlers_core
