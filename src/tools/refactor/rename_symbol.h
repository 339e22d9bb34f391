// `code_rename_symbol`: the places where one symbol's name stands, grouped
// by file; with dry_run false, those places rewritten and nothing else.
//
// The symbol is the graph's definition of the name (`file` and `line` pick
// one when several symbols share it; without a pick a shared name is
// listed, never renamed). Its places are its definition, the call sites the
// graph ties to it (by call line), the uses its scope gives it (its own
// file and the files importing it; `self.`/`this.` members of its class
// and of the classes overriding it) and documentation links; comments,
// strings, locals and parameters of the name and other symbols' uses are
// left and listed with the reason. Each file is parsed to tell them apart.
// A name the graph has no definition of renames every identifier of it.
//
// Every location is confined to the project root (outside ones are listed
// as errors, never written), the writes ask the danger-zone guard first and
// hold the project's WriterLock, and a file changed since it was read is
// left; the graph's read lock is held only around the graph queries.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"

namespace handlers_refactor {

mcp::ToolResult handle_code_rename_symbol(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_refactor
