// Per-function hit counts from the files a project's own coverage or
// profiling run leaves at its root (LCOV reports, hit-count JSON), and the
// `code_runtime` tool that answers from them. Nothing is stored: the file
// is read and parsed at every call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace runtime {

struct RuntimeSignal {
  std::string name;
  std::string source;  // "lcov" or "hits-json"
  std::uint64_t hits = 0;
  bool operator==(const RuntimeSignal&) const = default;
};

// The signals of one file by its name (".info"/".lcov" LCOV, ".json" hit
// counts, any other nothing), hits descending, ties by name. Never fails:
// what cannot be read yields nothing.
std::vector<RuntimeSignal> parse_signals(std::string_view file_name, std::string_view text);

}  // namespace runtime

namespace handlers_analysis {

mcp::ToolResult handle_code_runtime(mcp::McpServerState& state, const nlohmann::json& arguments,
                                    mcp::RequestContext& context);

}  // namespace handlers_analysis
