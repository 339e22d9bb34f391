// `code_hierarchy`: a type's ancestors and descendants (transitively),
// the interfaces it or its ancestors implement, its direct implementers,
// and the types implementing it through a base (an implementer's heirs,
// an extending interface's implementers). The computation and its text
// are shared with the type graph tool and the intent hook's pre-run.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_analysis {

struct TypeHierarchy {
  std::string name;
  std::vector<std::string> ancestors, descendants, implements, implemented_by;  // distinct, byte order
  // Every type reaching this one down links of either kind, transitively,
  // that neither `descendants` nor `implemented_by` names; byte order.
  std::vector<std::string> implemented_through_base;
  bool not_found = false;  // the name is neither a node's nor either side of a relation
};

using NodePair = std::pair<std::string, std::string>;  // (id, name)

TypeHierarchy build_type_hierarchy(std::string_view name, const std::vector<NodePair>& nodes,
                                   const std::vector<backend::EdgeRow>& edges);

std::string format_type_hierarchy(const TypeHierarchy& hierarchy);

// (id, name) of every row, in row order.
std::vector<NodePair> node_pairs(const std::vector<backend::NodeRow>& rows);

// The lines "  {label}: {names}\n" of the non-empty hierarchy lists.
std::string hierarchy_lines(const TypeHierarchy& hierarchy);

// The hierarchy with the type's methods (HAS_METHOD), the types it uses
// and the symbols using it (USES_TYPE).
std::string render_type_graph(std::string_view name, const std::vector<backend::NodeRow>& nodes,
                              const std::vector<backend::EdgeRow>& edges);

mcp::ToolResult handle_code_type_graph(mcp::McpServerState& state, const nlohmann::json& arguments,
                                       mcp::RequestContext& context);

mcp::ToolResult handle_code_hierarchy(mcp::McpServerState& state, const nlohmann::json& arguments,
                                      mcp::RequestContext& context);

}  // namespace handlers_analysis
