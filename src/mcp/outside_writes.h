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
// and the structure file's identity with what it last saw. When the graph
// moved and the writer's record of its writes (backend/graph_write_record.h)
// tells which files and callers it wrote, the server makes the same moves
// of its own generations, and its copies read back those files alone; when
// the record cannot tell, it lets go of its copies whole (a move that names
// no file). When the structure file was written anew it reads it again.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace backend {
struct GraphWriteRecord;
}

namespace mcp {

struct McpServerState;

struct OutsideWrites {
  std::mutex mutex;
  // The store's write stamp and the structure file's identity last seen;
  // none when it could not be read (a graph service keeps no stamps).
  std::optional<std::string> graph_stamp;
  std::string structure_file;
  // The writer's record last followed: whose, and its generation then.
  std::string record_writer;
  std::uint64_t record_generation = 0;
  // The record file's identity when last read, and what it held (none:
  // missing or not a record).
  std::string record_file;
  std::shared_ptr<const backend::GraphWriteRecord> record_read;
  // How the graph's moves were followed: file by file from the record, or
  // by letting go of every copy.
  std::atomic<std::uint64_t> followed_by_file{0};
  std::atomic<std::uint64_t> followed_whole{0};
};

// Makes `state` follow the writes of another process from now on, taking
// what the store and the structure file are now as already seen.
void follow_outside_writes(McpServerState& state);

// Brings the copies up to date with what another process wrote since the
// last look; nothing in a server that indexes its project itself.
void catch_up_with_outside_writes(McpServerState& state);

}  // namespace mcp
