// The part of the stored graph that answers one name: the nodes bearing
// the name and, for a call direction, the nodes at the other end of their
// CALLS edges, with the call graph over them, read through the store's
// indexes on names, node ids and edge targets.
//
// A server restarted without a kept copy file needs tens of seconds on a
// tree of ten million nodes to build its copies from every node and edge;
// meanwhile the caller and callee tools answer from a slice, which costs a
// few point reads. The lookups over a slice are those over the whole
// copies, and every node and edge they read is in it, so an answer they
// find there is the one the copies give.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "mcp/call_graph.h"
#include "mcp/graph_snapshot.h"

namespace mcp {

struct McpServerState;

// The slice of `name`, with the CALLS edges into its nodes (callers) or
// out of them (callees). None on the graph service, on a store whose CALLS
// edges end at "call_" placeholders (their callee is decided by every name
// of the graph), and when a read fails: then the copies answer.
std::optional<GraphSnapshot> name_slice(McpServerState& state, std::string_view name, CallDirection direction);

// The slice of `name` with the nodes qualifying it too ("Worker::run" for
// run, a method defined out of its class): every node a lookup of the
// callers could match. When no caller reaches it, none reaches the name.
std::optional<GraphSnapshot> qualified_name_slice(McpServerState& state, std::string_view name,
                                                  CallDirection direction);

// The same slice read during the start-up index of a graph that was empty
// when the server opened it: the store is loaded without its index on
// names then, and a read by name passes over every node written so far
// (seconds on a tree the size of the Linux sources, more as the run goes
// on). The nodes bearing the name come from the followed node list
// instead, those qualifying it from the store's index on qualified names
// (kept up through the load); only reads by key and the edges' read follow.
// A node written after the list was read is not in the slice: the answer
// is true of the part of the graph the list shows.
std::optional<GraphSnapshot> followed_name_slice(McpServerState& state, const SnapshotNodes& followed,
                                                 std::string_view name, CallDirection direction);

// What the store's query for the callers of every node named `name` gives
// (any caller, callable or not, each distinct site once, in order), read
// the same way during the start-up index: the named nodes from the
// followed list, the rest by key. None when a read fails.
std::optional<std::vector<backend::CallSite>> followed_callers_by_name(McpServerState& state,
                                                                      const SnapshotNodes& followed,
                                                                      std::string_view name);

// Reads the slice name_slice would read and holds it for the call that
// follows (see slices_read_ahead.h), which takes it while the graph is
// still at the generation it was read at.
void read_slice_ahead(McpServerState& state, std::string_view name, CallDirection direction);

// The nodes bearing `name` or qualifying it ("Worker::run" for run), in
// list order, as the store holds them: every node a lookup by name reads
// before it falls back on names that merely contain the text. None on the
// graph service and when a read fails.
// Without `qualifying`, only the nodes bearing the name: point reads,
// where the qualifying names take a pass over every name.
std::shared_ptr<const SnapshotNodes> name_nodes(McpServerState& state, std::string_view name, bool qualifying = true);

// At most `limit` nodes whose name begins with `prefix` (case as given),
// read through the store's index on names: what a search can show before
// the whole list is read. None on the graph service and when a read fails.
std::shared_ptr<const SnapshotNodes> prefix_nodes(McpServerState& state, std::string_view prefix, std::uint64_t limit);

}  // namespace mcp
