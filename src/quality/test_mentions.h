// `code_test_for`: the test lines that mention a symbol, by text search
// with rg over the test files of fourteen name patterns, grouped by file.
// The name is searched for as itself (its regular-expression characters
// escaped) and always after `-e`, so "-x" and "$http" are found as written;
// a substring hit (get in getter) still counts.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"

namespace handlers_quality {

mcp::ToolResult code_test_for(const std::filesystem::path& root, const nlohmann::json& arguments);

}  // namespace handlers_quality
