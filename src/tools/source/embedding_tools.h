// The embedding tools: `code_embed_index` builds or refreshes the symbol
// embeddings with the configured provider, `code_semantic_search` ranks the
// symbols against an embedded free-text query and `code_similar` against a
// named symbol's stored vector. Only the embeddings of the provider's model
// take part.
//
// Provider calls can take minutes (a whole index run, a slow model server),
// so none of them runs under the Backend lock: the provider is chosen
// before the lock, and the handlers work on their own reference to the
// Backend taken under it. A project switch therefore never waits for them;
// a run started before a switch finishes on the project it began with.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_smart {

mcp::ToolResult handle_code_embed_index(mcp::McpServerState& state, const nlohmann::json& arguments,
                                        mcp::RequestContext& context);
mcp::ToolResult handle_code_semantic_search(mcp::McpServerState& state, const nlohmann::json& arguments,
                                            mcp::RequestContext& context);
mcp::ToolResult handle_code_similar(mcp::McpServerState& state, const nlohmann::json& arguments,
                                    mcp::RequestContext& context);

}  // namespace handlers_smart
