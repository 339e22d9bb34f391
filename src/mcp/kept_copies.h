// The navigation tools' kept copies of the graph (node list, listing
// tables, call graph) carried from one server run to the next in a kept
// copy file beside the store (see kept_copy_file.h).
//
// Building them from the store reads every row of it: about a minute on a
// tree of ten million nodes, against well under a second to map them from
// the file. A server that opens its graph therefore first looks for a file
// written for the store's current write stamp and takes the copies from it;
// otherwise it builds them and, if the store was not written meanwhile,
// writes the file for the next start. Only the server's own project is
// carried over (a switched project's copies live only in memory), and
// nothing on the graph service, whose copies are not kept at all.
//
// A copy loaded is tagged with the graph generations read before the
// stamp, so any write of this process after that makes it stale exactly as
// a copy built from the store would be.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace backend {
class Backend;
}

namespace mcp {

struct McpServerState;

// Where warm_graph_copies took the copies from: nowhere (they were
// current, or the graph service keeps none), the kept copy file, or the
// store.
enum class WarmedFrom { Nothing, KeptCopy, Store };

// Builds what the navigation tools keep of the graph (the node list, the
// call graph, the tables with their edges and counts), as their first
// calls would, so that those calls find it done: run on a thread of its own
// when a server opens its graph. Takes the copies from the kept copy file
// when one matches the store, else builds them and writes the file. Calls
// meanwhile wait for the build under way rather than start their own.
// Nothing on the graph service, whose tables are not kept; a failure
// leaves the first call to build them and report it. `built`, when given,
// is called once the copies are in place, before the file is written.
// The file of search names (search_names_file.h) is written beside it
// first, when none was written for the store as it is.
WarmedFrom warm_graph_copies(McpServerState& state, const std::function<void()>& built = {});

// Puts the copies of the kept copy file in place when the state's own are
// not current and the file was written for the store as it is now: the
// node list and tables loaders try it before they read the store. True
// when it did. Never call it while holding the snapshot's or the tables'
// lock.
bool take_kept_copies(McpServerState& state);

// take_kept_copies, only when the kept copy file was written for the store
// as it is: never waits for copies being built from the store (which
// holds the node list's lock for the whole read), so that a call can
// answer from the store meanwhile.
bool take_current_kept_copies(McpServerState& state);

// take_current_kept_copies for a call that answers from the store's rows
// of its name as well (a symbol's lookup, a name's callees): while the read
// ahead is under way, which takes the file in as the server opens its
// graph, the call answers from the store rather than wait for that load
// (0.5-2.2 s for the Linux tree's 1.9 GB file on a loaded machine, where
// the rows of one name take a few tenths of a second).
bool take_current_kept_copies_unless_read_ahead(McpServerState& state);

// Whether warm_graph_copies would build the copies from the store: the
// server's own project on the embedded store with no kept copy file
// written for the store as it is now (none, or one an earlier server wrote
// before the store last changed). Reads no copy.
bool copies_come_from_store(McpServerState& state);

// Writes the kept copy file when the state's copies (all three) are
// current and the file was not written for the store as it is now: copies
// rebuilt by calls after edits then serve the next server too. Builds
// nothing, but for copies patched after edits, which are first laid out
// and built whole beside the calls; true when it wrote. The file of
// search names is brought up to date alike. Run from time to time by a
// server.
bool refresh_kept_copy_file(McpServerState& state);

// Reads whole again a node list patched with many files since it was read,
// once the patched list, its base and the tables over them are let go of,
// puts it in their place and builds the call graph over it from the store,
// beside the calls: the symbol tools answer from the store while the list
// is read and from it after (patched again from it after a write), the
// callers and callees from the store until the call graph is in place,
// unless the copies were read whole again meanwhile. Each
// later patch then starts from it, so that a long session of edits never
// reaches the number of files past which a patch gives way to a whole read
// of the store on a call's path. Nothing below kRebasedPatchedFiles
// patched files. True when it put them in place.
bool rebase_patched_copies(McpServerState& state);

// The kept copy file of a graph: beside the embedded store's file; none on
// the graph service or a store without a file.
std::optional<std::filesystem::path> kept_copy_path(const backend::Backend& graph);

}  // namespace mcp
