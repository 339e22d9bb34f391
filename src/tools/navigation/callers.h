// `code_callers`: who calls a function, answered from the call-graph
// snapshot, or from one graph query when the snapshot knows no caller. The
// function itself, callers in its own file and callers in test files are
// left out and counted, so the list shows the callers worth reading.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/graph_store.h"
#include "mcp/request_context.h"
#include "mcp/tool_dispatcher.h"

namespace mcp {
class SnapshotNodes;
}

namespace handlers_core {

// Arguments `name` (required) and `file` (hint).
mcp::ToolResult handle_code_callers(mcp::McpServerState& state, const nlohmann::json& arguments);
// The same, served for a request: an answer that lists no caller of a
// function also names where it is used as a value (rg, within the
// request's time).
mcp::ToolResult handle_code_callers_served(mcp::McpServerState& state, const nlohmann::json& arguments,
                                           const mcp::RequestContext& context);

// What an answer listed: how many callers, against which definition's
// file; for the note on unlinked calls that may follow it.
struct ListedCallers {
  bool rendered = false;
  std::size_t lines = 0;
  std::string definition_file;
  // The node list the callers were read from, when one was: the notes
  // after the list tell callers by their ids through it.
  std::shared_ptr<const mcp::SnapshotNodes> nodes = nullptr;
  // The callers left out and counted (the function itself, its own file's).
  std::uint64_t omitted = 0;
};

// The answer text for the gathered sites of `name`; a caller bearing
// `own_name` (the definition's stored name, when `name` is not it) or
// `name` is the function itself. `listed`, when given, is told what the
// text lists.
std::string render_callers(std::string_view name, const std::vector<backend::CallSite>& sites,
                           std::string_view definition_file, std::string_view own_name = {},
                           ListedCallers* listed = nullptr);

}  // namespace handlers_core
