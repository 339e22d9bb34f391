// The local side of `code_memory`: the project's notes in the local memory
// store (one JSON-lines namespace under ~/.cvn/memory), the short aliases
// of the last listing, and the links from notes into the embedded graph.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"
#include "memory/local_memory.h"

namespace datalog_store {
class DatalogStore;
}

namespace handlers_memory {

inline constexpr std::string_view kLocalActions = "save, recall, browse, list, delete, gc, status, related, todos, complete";

// One local action. `store` is the project's embedded store, or none on the
// graph service. Model requests (classification, embeddings) are made
// before the server's memory lock is taken.
// `connection` is the client connection of the call (`RequestContext::
// connection`): "#N" and "last" name entries of that connection's own last
// listing.
mcp::ToolResult handle_code_memory(mcp::McpServerState& state, const nlohmann::json& arguments,
                                   std::string_view action, std::string_view scope,
                                   datalog_store::DatalogStore* store, std::uint64_t connection);

// The vector of one text from the local Ollama server, with the model name.
std::expected<std::pair<std::vector<float>, std::string>, std::string> ollama_embed_text(std::string_view text);

// Records the entry as a memory node and links it to the one node of each
// symbol it names and to each file it names; the number of links made.
std::size_t link_memory_into_graph(datalog_store::DatalogStore& store, const memory::LocalMemoryEntry& entry);
base::Result<std::size_t> import_namespace_into_graph(datalog_store::DatalogStore& store, std::string_view name);

// The memory-listing aliases of one client connection of the server.
struct ConnectionAliases {
  mcp::McpServerState& state;
  std::uint64_t connection;
};

// "last", "#2", "2" and "##2" to the ids of the connection's last listing;
// others kept.
std::vector<std::string> resolve_memory_aliases(const ConnectionAliases& aliases, const std::vector<std::string>& ids);

}  // namespace handlers_memory
