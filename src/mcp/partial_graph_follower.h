// Keeps the navigation tools' copies of the graph following the start-up
// index of a project whose graph was empty when the server opened it.
//
// Calls during that index answer from the part of the graph already
// written (see startup_answers.h), from the node list (and call graph) the
// first of them read. The graph generation moves only once the run ends:
// the run writes through the store, and moving it at every committed batch
// would make each call read the whole graph again itself. So a thread
// beside the run reads the copies again once more files have been written
// since the last read and a pause has passed, and puts them in place of the
// old ones; calls meanwhile answer at once from the old copies and never
// wait for a read. The pause is at least twice the time the last read took,
// so on a tree the size of the Linux sources, where a read takes seconds,
// the reads hold the store for at most a third of the run.
//
// The node list read again goes to a scratch file beside the store and is
// used from its mapping, so the old and new lists never sit in the heap
// together, and the list in use is counted in the process's memory only
// for the pages calls read.
//
// Late in the writing and during the linking, the list is not read whole
// but patched with the files written since the last whole read (the
// run's journal of written files names them): the linking holds the most
// memory the run ever does. The end of the writing brings that read at
// once, while the run holds the least.
//
// Only copies a call already made are read again: a graph nobody asked
// about is read after its index, which needs the memory for itself.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "index/index_progress.h"
#include "mcp/graph_snapshot_nodes.h"

namespace mcp {

struct McpServerState;

// The shortest pause between two reads (a small project's read takes
// milliseconds).
inline constexpr auto kPartialGraphFollowPause = std::chrono::milliseconds(250);

// Starts the thread; it ends when the start-up gate opens. A read under
// way then is given up (its copies would answer no call), and copies older
// than the run's end are let go of, before the thread is seen to end.
void follow_partial_graph(std::shared_ptr<McpServerState> state,
                          std::shared_ptr<const indexing::IndexProgress> progress);

// Returns once no follower runs: the copies it read are let go of (unless
// a call still holds them), and no read of its own goes on beside the
// caller's. At once when none was started.
void wait_for_follower_end(McpServerState& state);

// The files written since the follower last read the node list whole,
// and that list: a read then patches it with those files alone.
struct FilesSinceWholeRead {
  std::weak_ptr<const SnapshotNodes> list;
  std::set<std::string> files;
  // Whether the patch is still to be made, asked before each slice of
  // files it reads and before it is built (none: always). A patch begun
  // just before the run's linking takes tens of seconds on the busy store
  // and its rows would sit beside the linking's own peak: it is given up.
  std::function<bool()> still_wanted;
};

// Whether a read put copies in place, and the list it read whole (none for
// a patch).
struct FollowedRead {
  bool done = false;
  std::weak_ptr<const SnapshotNodes> whole_list;
  explicit operator bool() const { return done; }
};

// Until this share of the files is written, the follower reads the whole
// node list again; from then on it patches the last whole list.
inline constexpr std::uint64_t kWholeReadsUntilPercent = 85;

// Reads the copies a call made again from the store and puts them in
// place: whole, or, given `since` and the state's list being that list (or
// a patch of it), the list patched with those files (and its call graph
// with their edges). Nothing done when there were none to follow (or a
// project switch, a graph write of this process or a failed read came
// first).
FollowedRead refresh_partial_graph_copies(McpServerState& state, const FilesSinceWholeRead* since = nullptr);

// Whether the follower is to read the call graph over the followed list:
// a callers or callees call asked for one and the copies hold none
// (missing), or only edges were written since theirs was read (stale).
enum class FollowedCallGraph { not_due, missing, stale };
FollowedCallGraph followed_call_graph_due(McpServerState& state);

// The session's first node list during the start-up index, read whole
// and put in place as the follower keeps its own: used from a scratch
// file's mapping, the heap copy freed at once. Held in the heap, it sat
// under the follower's next read and its call graph's (4.1 GB on the Linux
// tree). Nothing read when a list is held already (a call beside read it);
// the error text of a failed read otherwise.
std::optional<std::string> read_first_followed_list(McpServerState& state);

// Reads the call graph over the followed node list as it stands (built
// whole over the list it was patched from, then patched over it) and puts
// it in place beside the list. Nothing done when the list was replaced
// meanwhile, a write moved the graph, or the read failed.
FollowedRead refresh_followed_call_graph(McpServerState& state);

// Removes the scratch copies beside the kept copy file `kept_copy` that
// ended processes left (written, not yet mapped, when a kill came).
void remove_stale_follow_copies(const std::filesystem::path& kept_copy);

}  // namespace mcp
