// `code_overview`: one compact JSON object saying whether the project is
// indexed, how large its graph is, and whether semantic search is set up.
// Agents call it first to confirm the graph holds nodes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "backend/graph_store.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

// Takes no arguments.
mcp::ToolResult handle_code_overview(mcp::McpServerState& state, const nlohmann::json& arguments);

// True when CV_EMBED_PROVIDER holds valid text (any value, the empty one
// included) or `.cvn/embed_index.bin` exists under the root.
bool semantic_search_available(const std::filesystem::path& root);

// The same, or when the graph store holds symbol embeddings (of any model):
// code_embed_index writes them there, so once it has run the overview no
// longer asks for it.
bool semantic_search_available(const std::filesystem::path& root, const backend::Backend& graph);

// The object for a graph with nodes (its kinds counted over `nodes`); keys
// in byte order, no white space.
std::string render_overview(const backend::GraphCounts& counts, const std::vector<backend::NodeRow>& nodes,
                            bool semantic_search);

// The object for an empty graph: every count 0 and the indexing hint.
std::string render_empty_overview();

}  // namespace handlers_core
