// The tools' in-memory call graph: who calls whom, with call lines, built
// from every node and every CALLS edge of the project graph, so the caller
// and callee tools answer without a query per request.
//
// The snapshot is rebuilt only when the graph generation or the project the
// server points at has moved on; concurrent handlers wait for one rebuild
// instead of starting their own. A failed rebuild keeps the previous
// node list; a call graph built whole lets go of the previous one first
// (the callers and callees answer from the store while it is built).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/graph_store.h"
#include "mcp/call_graph.h"
#include "mcp/graph_snapshot_nodes.h"

namespace mcp {

struct McpServerState;

// A call graph built whole, the node list it was built over and the graph
// generation read before its edges were: what a later call graph is
// patched from after edits.
struct PatchableCalls {
  std::shared_ptr<const CallGraph> calls;
  std::shared_ptr<const SnapshotNodes> nodes;
  std::uint64_t generation = 0;
};

struct GraphSnapshot {
  std::string key;  // the switched project's graph name; empty when none
  std::uint64_t generation = 0;
  // The node generation the node list was dumped at (see
  // backend::node_generation): the list outlives edge-only changes.
  std::uint64_t node_generation = 0;
  // Every dumped node in dump order, for the symbol tools' name lookups
  // and the texts of the call graph's sites; null in a snapshot made
  // another way.
  std::shared_ptr<const SnapshotNodes> nodes;
  // Callers and callees over `nodes`; null in a snapshot of the nodes alone.
  std::shared_ptr<const CallGraph> calls;
  // False in a snapshot of the nodes alone (`load_snapshot_nodes`): the
  // caller and callee tools build it, patched from `patchable` when that
  // is the graph of the list `nodes` was patched from.
  bool has_call_graph = true;
  std::optional<PatchableCalls> patchable;
};

// Past this many files patched in since a node list was read whole, it
// is read whole again: the patched list carries their rows beside its
// base. From half as many on, the server lays the list out anew and
// builds its call graph beside the calls (see rebase_patched_copies).
inline constexpr std::size_t kMostPatchedFiles = 512;
inline constexpr std::size_t kRebasedPatchedFiles = kMostPatchedFiles / 2;
// Past this many files written, or callers relinked, since the call graph
// a patch starts from was read, the patch is not made on a call's path:
// it reads the call edges of all of them again (seconds on the Linux tree
// while a burst is taken in, at every call, since every write moves the
// generation), and the call answers from the store's slice of its name
// while the server patches beside the calls.
inline constexpr std::size_t kMostFilesPatchedOnACall = 64;
inline constexpr std::size_t kMostCallersPatchedOnACall = 10'000;

// One entry of the lower-cased name index of callable symbols.
struct NameIndexEntry {
  std::string key;  // lower-cased name
  std::vector<backend::CallSite> symbols;  // call_line unused
};

// True when the entry holds exactly one symbol and its key equals the
// needle or the needle ends with "_" + key.
bool matches_name_or_suffix(const std::string& needle, const NameIndexEntry& entry);

// The snapshot built from dumped rows (the rebuild's pure part).
GraphSnapshot build_graph_snapshot(const std::vector<backend::NodeRow>& nodes,
                                   const std::vector<backend::CallEdgeRow>& edges, std::string key,
                                   std::uint64_t generation);

// The snapshot of a kept node list and the scanned CALLS edges: the same
// as build_graph_snapshot of the dumped rows.
base::Result<GraphSnapshot> build_call_graph(std::shared_ptr<const SnapshotNodes> nodes, const CallEdgeScan& edges,
                                             std::string key, std::uint64_t generation);

// The same, with the list's name lookups made on a thread beside the
// edge scan, so that both are ready when the snapshot is put in place: a
// list laid out whole after edits has none, and the first symbol lookup
// over it made them itself (every name sorted: a minute on the Linux tree
// of a loaded machine).
base::Result<GraphSnapshot> build_call_graph_and_lookups(std::shared_ptr<const SnapshotNodes> nodes,
                                                         const CallEdgeScan& edges, std::string key,
                                                         std::uint64_t generation);

// Makes sure the state holds a current snapshot with its call graph; the
// error text of a failed backend query otherwise. Read the call graph under the
// shared side of `state.graph_snapshot_lock` afterwards.
std::optional<std::string> load_graph_snapshot(McpServerState& state);

// The number of distinct non-empty file paths among the nodes of a current snapshot
// (same generation and project), without rebuilding; none otherwise, and
// while a write of the snapshot holds its lock. On
// the embedded store, whose columns are typed so that its dump holds every
// row, that is the number of file paths in the graph.
std::optional<std::uint64_t> current_file_path_count(McpServerState& state);

// Makes sure the state holds a current snapshot with its node list, for
// the symbol tools: a current snapshot of either kind will do; otherwise
// the nodes alone are dumped, which costs a symbol lookup after an edit
// no more than the dump every call used to make. The error text of a
// failed backend query otherwise.
// The kept copy file is tried first unless `try_kept_copy` is false (a
// caller holding the tables' lock, which that read takes).
std::optional<std::string> load_snapshot_nodes(McpServerState& state, bool try_kept_copy = true);

// Reads the node list whole from the store and puts it in place of the
// project's list (`key`), at the generations given (those a build started
// from; a list patched since is patched again from it by its next reader),
// with the snapshot's lock held throughout: the list it replaces, its base
// and the tables over them go first, so that the new list never stands
// beside them. Meanwhile the symbol tools find the list cold and answer
// from the store by name, and readers of the list wait for it. Nothing is
// replaced while the snapshot holds a call graph (or another project's
// copies): the list read is then the caller's alone. The snapshot must hold
// no call graph the caller still needs. Waits first for a read under the
// listing tables' edge read to end (it may hold the list replaced). Called
// without the store's lock, which comes after the snapshot's, and without
// that edge read, which comes before it.
base::Result<std::shared_ptr<const SnapshotNodes>> read_whole_list_in_place(McpServerState& state,
                                                                            const std::string& key,
                                                                            std::uint64_t node_generation,
                                                                            std::uint64_t generation);

// Whether a call needing the call graph would wait for it to be built
// whole: the state holds no current call graph of the project and none to
// patch one from (a server's first build, on a restart without a kept copy
// file tens of seconds on a large tree), the snapshot is being replaced
// right now, another build or patch of it is under way, or the patch due
// is too large for a call's path (see kMostFilesPatchedOnACall). Never
// waits.
bool call_graph_is_cold(McpServerState& state);

// Whether calls answer from the copies the follower keeps following the
// start-up index of a graph that was empty when the server opened it (see
// partial_graph_follower.h): the server's own project, before the gate
// opens. The store is loaded without its secondary indexes meanwhile.
bool follows_start_up_index(McpServerState& state);

// Whether a call during that index is to answer without reading the node
// list whole: the run is linking (or ending) and no call has read a list
// yet. The linking holds the most memory the run ever does (3 GB on the
// Linux tree), and a whole list built beside it added 2.6 GB at once and
// kept 1.8 GB; the follower never reads one then either. Such a call
// answers by name through the store, which has its index on names from
// the linking's start; the whole list is read once the index is done.
bool defers_whole_node_read(McpServerState& state);

// The same for a call needing the node list: the state holds no node list
// of the project to use or patch, or the snapshot is being replaced right
// now. Never waits.
bool node_list_is_cold(McpServerState& state);
// Whether the list is in place but its lookup by name is still being made
// by the read ahead (4.4 s on the Linux tree at load 11, right after its
// read from the store): a lookup by name on the list would wait for it,
// where the store answers the name at once.
bool node_lookups_pending(McpServerState& state);

// Whether the node list kept is stale and cannot be patched by files (a
// write the journal could not name, or more files written since it was
// read whole than a patch carries): the next load reads it whole, tens of
// seconds on a large tree. Asks the server's background thread for that
// read when it is, so that a lookup of one name can answer from the store
// meanwhile. Never waits.
bool node_list_needs_whole_read(McpServerState& state);

// The warning tools add when at least two of the first five stored FILE
// paths do not exist under the server's root; none otherwise (also on a
// backend error).
std::optional<std::string> path_mismatch_warning(McpServerState& state);

}  // namespace mcp
