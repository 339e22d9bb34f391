// `code_propagate`: every call site, definition and mention of a symbol,
// found with rg and sorted by the text around each hit (and, where that
// text reads as a call, by the file's syntax tree), with the call and
// argument texts, context lines, import lines and a count of matches the
// ignore files hide; one header line, a rule and a JSON document.
//
// Read-only. The graph's read lock is held only around the definition
// lookup; every file is read at most once per call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"

namespace handlers_refactor {

enum class HitClass { Call, Definition, MethodDef, InComment, InString };

// What the text before a 0-based byte column says about a hit there.
HitClass classify_hit(std::string_view line, std::size_t column);

// Documentation files by extension or stem (README, LICENSE, x.md, ...).
bool is_doc_file(std::string_view path);

// (call text, argument text) of a call of `name` near the column of line
// `index`, its closing parenthesis within that line or the next eight.
std::optional<std::pair<std::string, std::string>> extract_call_arguments(const std::vector<std::string>& lines,
                                                                         std::size_t index, std::size_t column,
                                                                         std::string_view name);

mcp::ToolResult handle_code_propagate(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_refactor
