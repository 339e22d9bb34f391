// `code_rename_symbol`: the places that use a name, from the graph's
// references and a whole-word rg search, grouped by file; with dry_run
// false, every whole-word occurrence in each listed file replaced.
//
// Every location is confined to the project root (outside ones are listed
// as errors, never written), the writes ask the danger-zone guard first and
// hold the project's WriterLock; the graph's read lock is held only around
// the reference query.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"

namespace handlers_refactor {

mcp::ToolResult handle_code_rename_symbol(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_refactor
