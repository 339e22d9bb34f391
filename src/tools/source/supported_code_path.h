// Which changed files the breaking-change report examines: those whose
// declarations `mcp::extract_symbol_decls` knows how to find. Pure.
#pragma once

#include <string_view>

namespace mcp {

// True when the path, ASCII letters lower-cased, ends with ".ts", ".tsx",
// ".js", ".jsx", ".mjs", ".cjs", ".rs", ".py" or ".go".
bool is_supported_code_path(std::string_view path);

}  // namespace mcp
