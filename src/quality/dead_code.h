// `code_dead`: symbols nothing calls. A candidate under a framework
// decorator (routes, commands, fixtures, properties) or named in a
// registration call of its file is listed apart as a framework callback;
// one whose name the project uses as a value (a callback argument, a
// handler table, a function pointer) is listed apart as referenced; one a
// call of its name runs (an override, an overload, a specialisation; in
// C and C++ another preprocessor branch's definition of a called name; in
// Python a special method, a method called on an object of unknown class,
// another branch's definition of a called name, a method a class below
// overrides) is listed apart as reached; names a file exports
// (module.exports, exports.x, export ..., __all__, a Python package's
// __init__.py importing it) are left out unless exports are asked for.
// A call graph without one
// cross-file CALLS edge opens the list with a low-confidence warning.
// Lines are shown counted from 1. The intent hook's pre-run uses the same
// listing.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "mcp/graph_snapshot_nodes.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "quality/dead_code_edges.h"
#include "tools/navigation/symbol_nodes.h"

namespace handlers_quality {

// True when some edge is CALLS and no CALLS edge joins two known nodes of
// different files.
bool no_cross_file_calls(const std::vector<backend::EdgeRow>& edges,
                         const std::unordered_map<std::string_view, std::string_view>& file_of);

struct DeadCodeOptions {
  bool include_exports = false;
  std::optional<std::string> path;
  std::uint64_t limit = 50;
};

std::string render_dead_code(const std::filesystem::path& root, const std::vector<backend::NodeView>& nodes,
                             const std::vector<backend::EdgeRow>& edges, const DeadCodeOptions& options);
std::string render_dead_code(const std::filesystem::path& root, const std::vector<backend::NodeRow>& nodes,
                             const std::vector<backend::EdgeRow>& edges, const DeadCodeOptions& options);
std::string render_dead_code(const std::filesystem::path& root, const std::vector<backend::NodeView>& nodes,
                             const DeadCodeEdges& edges, const DeadCodeOptions& options);

mcp::ToolResult code_dead(mcp::McpServerState& state, const nlohmann::json& arguments);

// What the dead-code analysis reads: every node but the analysis passes',
// as views into the kept node list (`list`, held for as long as they are
// read) or, with no list to be had, into rows read from the store
// (`rows`); and the edges of the relations it follows.
struct DeadCodeGraph {
  std::shared_ptr<const mcp::SnapshotNodes> list;
  std::vector<backend::NodeRow> rows;
  std::vector<backend::NodeView> nodes;
  std::vector<backend::EdgeRow> edges;
};
// Under the read side of the backend lock; the error text of a failed read.
std::expected<DeadCodeGraph, std::string> read_dead_code_graph(mcp::McpServerState& state);
// Its nodes only: the kept list's when there is one, else the store's
// (the caller holds the backend lock).
std::expected<void, std::string> read_dead_code_nodes(const backend::Backend& backend,
                                                     std::optional<handlers_core::KeptDefinitions> kept,
                                                     DeadCodeGraph& graph);

// The ids of the definitions code_dead lists as dead by default (exports
// left out), over the tables of a whole graph read: what every other
// count of dead code (the diagrams' view) must agree with.
std::unordered_set<std::string> dead_ids(const std::filesystem::path& root, const mcp::GraphTables& tables);

// Owned copies of node views, for a reader that keeps or takes rows.
std::vector<backend::NodeRow> owned_rows(const std::vector<backend::NodeView>& nodes);

// The ids of definitions no call edge reaches that still run: a framework
// callback, an override or special method reached through a called name,
// a name used as a value. Exports are judged too, not left out.
std::unordered_set<std::string> ids_run_without_a_call(const std::filesystem::path& root,
                                                       const std::vector<backend::NodeView>& nodes,
                                                       const std::vector<backend::EdgeRow>& edges);
std::unordered_set<std::string> ids_run_without_a_call(const std::filesystem::path& root,
                                                       const std::vector<backend::NodeRow>& nodes,
                                                       const std::vector<backend::EdgeRow>& edges);

}  // namespace handlers_quality
