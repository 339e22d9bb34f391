// The rows behind the console's graph, summary and template answers: every
// node row and edge row of the served project, read under the shared side
// of the server's backend lock and released before any answer is built.
//
// Paths are handed to the console without the stored form's "./" prefix
// ("src/a.py"), the form its templates and views are written in; texts that
// are not valid UTF-8 are repaired (U+FFFD), so one odd name cannot make a
// whole answer unwritable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "backend/graph_store.h"
#include "mcp/server_state.h"

namespace agent {

struct ConsoleGraph {
  std::vector<backend::NodeRow> nodes;  // file_path already in the console's form
  std::vector<backend::EdgeRow> edges;
  // Set when the node query failed (the Backend's message); the edges are
  // read all the same. An edge query that fails leaves `edges` empty and
  // says nothing.
  std::string node_error;
};

// The stored path as the console sees it: one leading "./" dropped.
std::string console_path(std::string_view stored);

// Reads both row lists; holds the backend lock only for the two queries.
// A server without an open graph counts as a failed node query.
ConsoleGraph read_console_graph(mcp::McpServerState& state);

// The same conversion for rows read elsewhere (tests, benchmarks).
void prepare_console_rows(ConsoleGraph& graph);

}  // namespace agent
