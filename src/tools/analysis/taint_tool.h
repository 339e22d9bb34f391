// `code_taint`: candidate taint paths (untrusted input reaching a
// dangerous sink) inside one function, from the per-file taint pass.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "parse/language.h"

namespace handlers_analysis {

// Whether the taint pass covers the language (Haskell, Julia, Elixir,
// Astro and Unknown it does not).
bool taint_supports(parser::Language language);

// A stored path as the analysis tools show it: relative to the root when
// it lies under it, with the stored "./" prefix taken off.
std::string analysis_display_path(const std::filesystem::path& root, std::string_view stored);

mcp::ToolResult handle_code_taint(mcp::McpServerState& state, const nlohmann::json& arguments,
                                  mcp::RequestContext& context);

}  // namespace handlers_analysis
