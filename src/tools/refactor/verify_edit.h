// `code_verify_edit`: a proposed function body or whole file content
// checked against the current text without writing anything: bracket
// balance (comments and strings stripped), a new parser failure, parameter
// count and signature changes with the callers they affect, and a symbol
// that disappeared. Verdict PASS, WARN or FAIL.
//
// The file form's path is confined to the project root before it is read.
// The graph's read lock is held only around the two graph calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"

namespace handlers_refactor {

// The text without comments ("//", "/* */"; "#" and triple quotes too for
// a ".py" path) and without string literals.
std::string strip_comments(std::string_view text, std::string_view path);

// 0 without "(" before the last ")" or with only white space between them;
// else 1 + the commas at nesting depth 0 or below.
std::uint64_t count_signature_params(std::string_view signature);

mcp::ToolResult handle_code_verify_edit(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_refactor
