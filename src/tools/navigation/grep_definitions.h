// The definition sites code_grep ranks first, read from the server's code
// graph: in languages whose definitions begin with no keyword (a C or C++
// function, a Java method, a Go method with its receiver), only the graph
// knows that a line defines a name. Read-only; safe from any thread that
// may read the server's graph tables.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "mcp/server_state.h"
#include "tools/navigation/text_search.h"

namespace handlers_core {

// The sites of the code nodes (functions, methods, classes, structs,
// interfaces, types) whose name holds `pattern` byte for byte, in the files
// `searched` accepts: the node's first lines up to its name. None while the
// graph is still loading or when it cannot be read: the grep then ranks by
// keywords alone rather than wait for it.
std::vector<DefinitionSite> graph_definition_sites(mcp::McpServerState& state, std::string_view pattern,
                                                   const std::function<bool(std::string_view file)>& searched);

// code_grep over the server's project, its definitions told by the graph
// as well as by their keywords: what the tool and its callers run.
mcp::ToolResult handle_code_grep_with_graph(mcp::McpServerState& state, const nlohmann::json& arguments,
                                            const mcp::RequestContext* request);

}  // namespace handlers_core
