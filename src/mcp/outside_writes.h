// Keeping a server that does not index in step with the process that does.
//
// A server started with --no-watch leaves the watching to another process
// (`cvn watch` gives way to every server but such a one). That process
// writes the store and `.cvn/structure.json`, but the moves of the graph
// generation that tell this server's in-memory copies (node list, call
// graph, tables, kept answers, the file inventory) to rebuild are counted
// in the writer's process only: without a look of our own, code_search,
// code_get, code_callers and code_files kept answering from the tree as it
// was when the server started, while code_query already saw the new one.
//
// So before each tool call such a server compares the store's write stamp
// and the structure file's identity with what it last saw; when the graph
// moved it lets go of its copies (a generation move that names no file),
// and when the structure file was written anew it reads it again.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace mcp {

struct McpServerState;

struct OutsideWrites {
  std::mutex mutex;
  // The store's write stamp and the structure file's identity last seen;
  // none when it could not be read (a graph service keeps no stamps).
  std::optional<std::string> graph_stamp;
  std::string structure_file;
};

// Makes `state` follow the writes of another process from now on, taking
// what the store and the structure file are now as already seen.
void follow_outside_writes(McpServerState& state);

// Brings the copies up to date with what another process wrote since the
// last look; nothing in a server that indexes its project itself.
void catch_up_with_outside_writes(McpServerState& state);

}  // namespace mcp
