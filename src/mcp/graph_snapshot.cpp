// Building and refreshing the tools' call-graph snapshot; see graph_snapshot.h.
#include "mcp/graph_snapshot.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/added_test_time.h"
#include "backend/backend.h"
#include "backend/graph_generation.h"
#include "base/freed_memory.h"
#include "base/memory_probe.h"
#include "mcp/kept_copies.h"
#include "mcp/partial_graph_follower.h"
#include "mcp/server_state.h"
#include "mcp/startup_answers.h"
#include "mcp/whole_call_graph_build.h"

namespace mcp {
namespace {

bool snapshot_is_current(const std::optional<GraphSnapshot>& snapshot, std::uint64_t generation,
                         const std::string& key) {
  return snapshot && snapshot->generation == generation && snapshot->key == key;
}

// The snapshot's node list still shows the stored nodes of this project.
bool node_list_is_current(const std::optional<GraphSnapshot>& snapshot, std::uint64_t node_generation,
                          const std::string& key) {
  return snapshot && snapshot->nodes != nullptr && snapshot->node_generation == node_generation &&
         snapshot->key == key;
}

// Whether the copies a call finds answer as they stand: during the start-up
// index of an empty graph the follower reads them again as files are
// written, while the run's linking and its end move the generations on.
// A call that read the whole graph again itself then would hold a second
// copy beside the followed one and the run's own peak (GBs on a large
// tree), wait tens of seconds for it, and still answer from a part of the
// graph. Only the server's own project is followed; once the gate opens
// the copies are read again as usual.
bool answers_from_followed_copies(const McpServerState& state, const std::string& key) {
  return key.empty() && state.following_partial_graph.load() && !state.startup.is_open();
}

bool holds_copies_of(const std::optional<GraphSnapshot>& snapshot, const std::string& key) {
  return snapshot && snapshot->nodes != nullptr && snapshot->key == key;
}


// The files written since the snapshot's node list was made, to read back
// and patch into it; none when it cannot be patched and must be read
// whole. Called with the snapshot's lock held.
std::optional<std::set<std::string>> files_to_patch(const std::optional<GraphSnapshot>& snapshot,
                                                    const std::string& key) {
  if (!snapshot || !snapshot->nodes || snapshot->key != key) return std::nullopt;
  auto files = backend::files_written_since(snapshot->node_generation);
  if (!files) return std::nullopt;
  std::size_t patched = snapshot->nodes->patched_files().size();
  for (const std::string& file : *files)
    if (!snapshot->nodes->patched_files().contains(file)) ++patched;
  if (patched > kMostPatchedFiles) return std::nullopt;
  return files;
}

// The whole call graph a snapshot's call graph can be patched from: its
// own when it was built whole over a list that is not patched.
std::optional<PatchableCalls> patchable_calls_of(const GraphSnapshot& snapshot) {
  if (snapshot.patchable) return snapshot.patchable;
  if (!snapshot.has_call_graph || !snapshot.calls || snapshot.calls->is_patched() || !snapshot.nodes ||
      snapshot.nodes->is_patched())
    return std::nullopt;
  return PatchableCalls{snapshot.calls, snapshot.nodes, snapshot.generation};
}

// Whether load_graph_snapshot would patch the snapshot's call graph from
// `patchable` rather than build it whole: the node list is current or
// patchable by files, it is (patched from) the list that graph was built
// over, and the journal names every write since that graph was read. The
// same tests patched_call_graph makes, asked before anything is read.
// Called with the snapshot's lock held.
bool patch_reaches_now(const std::optional<GraphSnapshot>& snapshot, const std::string& key,
                       const PatchableCalls& patchable) {
  const std::shared_ptr<const SnapshotNodes>& nodes = snapshot->nodes;
  const std::shared_ptr<const SnapshotNodes> base = nodes->is_patched() ? nodes->patch_base() : nodes;
  if (base != patchable.nodes) return false;
  std::set<std::string> patched(nodes->patched_files().begin(), nodes->patched_files().end());
  if (snapshot->node_generation != backend::node_generation()) {
    auto files = files_to_patch(snapshot, key);
    if (!files) return false;
    patched.insert(files->begin(), files->end());
  }
  auto written = backend::written_since_generation(patchable.generation);
  if (!written) return false;
  for (const std::string& file : written->files)
    if (!patched.contains(file)) return false;
  return true;
}

// The call graph of `nodes` patched from the snapshot's whole one, when
// the journal tells every write since that graph was read and `nodes` is
// (patched from) its list; none otherwise, or when the patch cannot be
// made (then the graph is built whole).
std::optional<GraphSnapshot> patched_call_graph(const std::optional<PatchableCalls>& patchable,
                                                const std::shared_ptr<const SnapshotNodes>& nodes,
                                                const backend::Backend& graph, const std::string& key,
                                                std::uint64_t generation) {
  if (!patchable || !nodes) return std::nullopt;
  const std::shared_ptr<const SnapshotNodes> base = nodes->is_patched() ? nodes->patch_base() : nodes;
  if (base != patchable->nodes) return std::nullopt;
  // Up to the generation the patched graph is tagged with: a file written
  // after it (the workers taking a branch switch in go on writing) is the
  // next patch's, not a reason to read every edge again.
  auto written = backend::written_between_generations(patchable->generation, generation);
  if (!written) {
    spdlog::info("call graph not patched: a write since it was built named neither its files nor its callers");
    return std::nullopt;
  }
  for (const std::string& file : written->files)
    if (!nodes->patched_files().contains(file)) return std::nullopt;
  auto calls = CallGraph::patched(patchable->calls, *nodes, written->callers,
                                  [&](const auto& sources, const auto& targets) {
                                    return graph.call_edges_touching(sources, targets);
                                  });
  if (!calls) {
    spdlog::info("call graph not patched: {}", calls.error().one_line());
    return std::nullopt;
  }
  spdlog::info("call graph patched over {} written files and {} relinked callers", nodes->patched_files().size(),
               written->callers.size());
  GraphSnapshot snapshot;
  snapshot.key = key;
  snapshot.generation = generation;
  snapshot.nodes = nodes;
  snapshot.calls = std::make_shared<const CallGraph>(std::move(*calls));
  snapshot.patchable = patchable;
  return snapshot;
}

// The call graph of a patched list that has no whole graph to be patched
// from (an edit landed before the first call graph was built, as after a
// restart): built whole over the list's base, the list read at the start,
// then patched over the files patched in since, as after any edit. The
// edges scanned now are at least as new as the base, and the patch reads
// back every edge into and out of the patched files' nodes. Read again
// whole instead, the list was held under the snapshot's lock for seconds
// (every lookup waited); laid out, it stood beside its base (1.2 GB more
// on the Linux tree). None when the patch cannot be made.
std::optional<GraphSnapshot> built_over_patch_base(const std::shared_ptr<const SnapshotNodes>& nodes,
                                                   const backend::Backend& graph, const std::string& key,
                                                   std::uint64_t generation) {
  const std::shared_ptr<const SnapshotNodes> base = nodes->patch_base();
  if (!base || base->is_patched()) return std::nullopt;
  spdlog::info("call graph built whole over {} nodes of the list read before {} files were patched in", base->size(),
               nodes->patched_files().size());
  if (const auto added = base::added_test_time("CVN_SLOW_CALL_GRAPH_MS"); added.count() > 0)
    std::this_thread::sleep_for(added);
  base::Result<GraphSnapshot> whole = build_call_graph_and_lookups(
      base, [&](const auto& visit) { return graph.scan_call_edges(visit); }, key, generation);
  if (!whole) {
    spdlog::warn("call graph not built over the list's base: {}", whole.error().one_line());
    return std::nullopt;
  }
  const std::optional<PatchableCalls> from = PatchableCalls{std::move(whole->calls), base, generation};
  return patched_call_graph(from, nodes, graph, key, generation);
}

// Tests stand for a large tree's read of its whole node list or of every
// CALLS edge (tens of seconds) with this many milliseconds more, from
// CVN_SLOW_NODE_LIST_MS and CVN_SLOW_CALL_GRAPH_MS.
std::chrono::milliseconds added_node_list_time() { return base::added_test_time("CVN_SLOW_NODE_LIST_MS"); }

std::string current_project_key(McpServerState& state) {
  std::shared_lock lock(state.switched_project_lock);
  return state.switched_project.value_or("");
}

}  // namespace

bool matches_name_or_suffix(const std::string& needle, const NameIndexEntry& entry) {
  if (entry.symbols.size() != 1) return false;
  return needle == entry.key || needle.ends_with("_" + entry.key);
}

GraphSnapshot build_graph_snapshot(const std::vector<backend::NodeRow>& nodes,
                                   const std::vector<backend::CallEdgeRow>& edges, std::string key,
                                   std::uint64_t generation) {
  auto kept = SnapshotNodes::build(nodes);
  auto built = build_call_graph(kept,
                                [&](const std::function<void(const backend::CallEdgeView&)>& visit) -> base::Status {
                                  for (const backend::CallEdgeRow& edge : edges)
                                    visit({edge.source, edge.target, edge.call_line, edge.later_lines});
                                  return {};
                                },
                                std::move(key), generation);
  return std::move(*built);  // edges in hand cannot fail
}

base::Result<GraphSnapshot> build_call_graph(std::shared_ptr<const SnapshotNodes> nodes, const CallEdgeScan& edges,
                                             std::string key, std::uint64_t generation) {
  auto calls = CallGraph::build(*nodes, edges);
  if (!calls) return std::unexpected(calls.error());
  GraphSnapshot snapshot;
  snapshot.key = std::move(key);
  snapshot.generation = generation;
  snapshot.nodes = std::move(nodes);
  snapshot.calls = std::make_shared<const CallGraph>(std::move(*calls));
  return snapshot;
}

base::Result<GraphSnapshot> build_call_graph_and_lookups(std::shared_ptr<const SnapshotNodes> nodes,
                                                         const CallEdgeScan& edges, std::string key,
                                                         std::uint64_t generation) {
  std::jthread lookups([list = nodes] {
    try {
      list->prepare_lookups();
    } catch (const std::exception& fault) {
      // Left to the first lookup, which makes them on its own.
      spdlog::warn("node list lookups not made ahead: {}", fault.what());
    }
  });
  return build_call_graph(std::move(nodes), edges, std::move(key), generation);
}

std::optional<std::uint64_t> current_file_path_count(McpServerState& state) {
  const std::uint64_t generation = backend::node_generation();
  const std::string key = current_project_key(state);
  // Not behind a write of the snapshot: a patch or a whole read of the
  // list holds it for seconds during an edit burst on a large tree.
  std::shared_lock lock(state.graph_snapshot_lock, std::try_to_lock);
  if (!lock.owns_lock() || !node_list_is_current(state.graph_snapshot, generation, key)) return std::nullopt;
  return state.graph_snapshot->nodes->named_file_count();
}

bool follows_start_up_index(McpServerState& state) {
  return answers_from_followed_copies(state, current_project_key(state));
}

bool defers_whole_node_read(McpServerState& state) {
  const std::string key = current_project_key(state);
  if (!answers_from_followed_copies(state, key)) return false;
  const std::optional<indexing::IndexProgress::Reading> reading = state.startup.progress();
  using Phase = indexing::IndexProgress::Phase;
  if (!reading || (reading->phase != Phase::Linking && reading->phase != Phase::Done)) return false;
  std::shared_lock lock(state.graph_snapshot_lock);
  return !holds_copies_of(state.graph_snapshot, key);
}

bool call_graph_is_cold(McpServerState& state) {
  const std::uint64_t generation = backend::graph_generation();
  const std::string key = current_project_key(state);
  std::shared_lock lock(state.graph_snapshot_lock, std::try_to_lock);
  // Held exclusively only while a node list is read or put in place.
  if (!lock.owns_lock()) return true;
  const std::optional<GraphSnapshot>& snapshot = state.graph_snapshot;
  if (!snapshot || snapshot->key != key) return true;
  if (snapshot_is_current(snapshot, generation, key) && snapshot->has_call_graph) return false;
  // A build reading every edge holds the build's lock for tens of seconds
  // on a large tree: a call would wait for all of it.
  if (state.building_whole_call_graph.load()) return true;
  // Nor for a patch another call, or the server beside the calls, is
  // making: during a burst each took seconds, and calls queued behind it
  // one after another.
  if (state.call_graph_build_under_way.load()) return true;
  const std::optional<PatchableCalls> patchable = patchable_calls_of(*snapshot);
  if (patchable && snapshot->nodes && patch_reaches_now(snapshot, key, *patchable)) {
    const auto written = backend::written_since_generation(patchable->generation);
    if (written && written->files.size() <= kMostFilesPatchedOnACall &&
        written->callers.size() <= kMostCallersPatchedOnACall)
      return false;
  }
  // Built whole on a call's path, that graph held up the call that built
  // it and every call behind it (15-55 s on the Linux tree during a
  // relinking); it is built beside the calls instead.
  state.whole_copies_wanted.raise();
  return true;
}

bool node_list_is_cold(McpServerState& state) {
  const std::string key = current_project_key(state);
  std::shared_lock lock(state.graph_snapshot_lock, std::try_to_lock);
  if (!lock.owns_lock()) return true;
  const std::optional<GraphSnapshot>& snapshot = state.graph_snapshot;
  return !snapshot || snapshot->key != key || !snapshot->nodes;
}

bool node_lookups_pending(McpServerState& state) {
  const std::string key = current_project_key(state);
  std::shared_lock lock(state.graph_snapshot_lock, std::try_to_lock);
  if (!lock.owns_lock()) return false;  // node_list_is_cold says so
  const std::optional<GraphSnapshot>& snapshot = state.graph_snapshot;
  if (!snapshot || snapshot->key != key || !snapshot->nodes) return false;
  return !snapshot->nodes->name_lookups_made() && state.copies_build.holds_back_whole_reads();
}

bool node_list_needs_whole_read(McpServerState& state) {
  const std::uint64_t nodes_at = backend::node_generation();
  const std::string key = current_project_key(state);
  if (answers_from_followed_copies(state, key)) return false;
  std::shared_lock lock(state.graph_snapshot_lock, std::try_to_lock);
  if (!lock.owns_lock()) return false;  // node_list_is_cold says so
  const std::optional<GraphSnapshot>& snapshot = state.graph_snapshot;
  if (!snapshot || snapshot->key != key || !snapshot->nodes || snapshot->node_generation == nodes_at) return false;
  if (files_to_patch(snapshot, key)) return false;
  state.whole_copies_wanted.raise();
  return true;
}

namespace {

// Before a call graph is built whole beside the calls: the snapshot's call
// graph (and the one it was patched from) no longer answers for the graph,
// and the callers and callees answer from the store by name while the
// build runs, as during the hand-over; stale tables are rebuilt by their
// next reader anyway. Kept, they stayed held beside the new list and call
// graph being built: the server's peak after an edit burst on the Linux
// tree. The node list stays for the symbol tools, and so do tables that
// show the graph as it is now or read the list the build lays out.
void let_go_before_whole_build(McpServerState& state, const std::shared_ptr<const SnapshotNodes>& nodes,
                               bool list_is_used, const std::string& key) {
  {
    std::unique_lock write(state.graph_snapshot_lock);
    if (state.graph_snapshot && state.graph_snapshot->key == key) {
      state.graph_snapshot->calls = nullptr;
      state.graph_snapshot->has_call_graph = false;
      state.graph_snapshot->patchable.reset();
    }
  }
  let_go_of_stale_tables(state, list_is_used ? nodes : nullptr, /*keep_current=*/true, key);
}

// Tables that would keep `replaced` (or the base it was patched from) once
// it is no longer the snapshot's list: their next reader builds them over
// the list put in its place. Waits for the tables' lock, which no holder
// keeps while it waits for the snapshot's: only tried, a look at the
// tables at that moment kept them, and the old list beside the new one
// for a whole read (4.3 GiB on the Linux tree during an edit burst).
void let_go_of_tables_over(McpServerState& state, const std::shared_ptr<const SnapshotNodes>& replaced) {
  const std::shared_ptr<const SnapshotNodes> base = replaced->is_patched() ? replaced->patch_base() : replaced;
  KeptGraphTables dropped;
  {
    std::lock_guard kept(state.graph_tables_mutex);
    if (!state.graph_tables.tables) return;
    const SnapshotNodes& read = state.graph_tables.tables->nodes();
    const std::shared_ptr<const SnapshotNodes> viewed = read.viewed_list();
    const SnapshotNodes& list = viewed ? *viewed : read;
    if (replaced->same_layout_as(read) || &list == base.get() || (list.is_patched() && list.patch_base() == base))
      dropped = std::exchange(state.graph_tables, {});
  }
  // Their edges stay, without the list, to be patched over the new one.
  keep_without_list(state, std::move(dropped));
}

}  // namespace

// Read beside the list it replaces (and that list's base), the new list
// stood beside them for seconds: 1.2 GB more on the Linux tree, the
// server's peak during an edit burst, at a call graph built whole and at
// the rebase of a list patched with many files alike.
base::Result<std::shared_ptr<const SnapshotNodes>> read_whole_list_in_place(McpServerState& state,
                                                                            const std::string& key,
                                                                            std::uint64_t node_generation,
                                                                            std::uint64_t generation) {
  // A patch of the listing tables goes beside a call graph built whole, and
  // one that began after the build's start took the list this read
  // replaces (and its base) under the tables' edge read: read now, the new
  // list stood beside the old one held there until the patch ended (up to
  // 1.6 GB more for seconds on the Linux tree during an edit burst). The
  // read waits for that patch, as every other whole read of the list does,
  // and none takes the old list once it has begun.
  std::unique_lock reading_edges(state.listing_tables_edge_read);
  std::unique_lock write(state.graph_snapshot_lock);
  auto& snapshot = state.graph_snapshot;
  const bool replaces = !snapshot || (snapshot->key == key && !snapshot->has_call_graph);
  if (replaces && snapshot && snapshot->nodes) {
    std::shared_ptr<const SnapshotNodes> replaced = std::exchange(snapshot->nodes, nullptr);
    snapshot->calls = nullptr;
    snapshot->patchable.reset();
    let_go_of_tables_over(state, replaced);
    replaced.reset();
    base::give_back_freed_memory();
  }
  base::Result<std::shared_ptr<const SnapshotNodes>> scanned = base::fail("no graph backend is open");
  {
    std::shared_lock backend_lock(state.backend_lock);
    if (state.backend) scanned = scan_snapshot_nodes(*state.backend);
  }
  if (const auto added = added_node_list_time(); added.count() > 0) std::this_thread::sleep_for(added);
  if (!scanned) {
    // No list is left in its place: its next reader reads one again.
    if (replaces) snapshot.reset();
    return scanned;
  }
  if (replaces) {
    GraphSnapshot read;
    read.key = key;
    read.generation = generation;
    read.node_generation = node_generation;
    read.nodes = *scanned;
    read.has_call_graph = false;
    snapshot = std::move(read);
  }
  return scanned;
}

std::optional<std::string> load_graph_snapshot(McpServerState& state) {
  // Read before the graph generation: a write landing in between moves
  // both, so the snapshot is at worst rebuilt once more, never kept stale.
  const std::uint64_t nodes_at = backend::node_generation();
  const std::uint64_t generation = backend::graph_generation();
  std::string key = current_project_key(state);
  const bool followed = answers_from_followed_copies(state, key);
  auto usable = [&] {
    if (followed && holds_copies_of(state.graph_snapshot, key))
      return state.graph_snapshot->has_call_graph;
    return snapshot_is_current(state.graph_snapshot, generation, key) && state.graph_snapshot->has_call_graph;
  };
  {
    std::shared_lock lock(state.graph_snapshot_lock);
    if (usable()) return std::nullopt;
  }
  // The kept copy file brings the call graph with the node list.
  if (key.empty() && take_kept_copies(state)) {
    std::shared_lock lock(state.graph_snapshot_lock);
    if (usable()) return std::nullopt;
  }
  // One build at a time; the snapshot itself is locked only to read its
  // node list and to put the new one in place, so that symbol lookups are
  // answered while a large call graph is built.
  std::lock_guard building(state.call_graph_build_mutex);
  const WholeCallGraphBuild under_way(state.call_graph_build_under_way);
  {
    std::shared_lock lock(state.graph_snapshot_lock);
    if (usable()) return std::nullopt;
  }
  // The node list kept at this very node generation is not read again
  // (only edges were written since, if anything); otherwise it is loaded
  // as the symbol tools load it.
  std::optional<PatchableCalls> patchable;
  bool read_at_generation = false;  // no edge written since the list was read either
  std::uint64_t list_generation = 0;  // the graph generation the list was read or patched at
  auto current_nodes = [&]() -> std::shared_ptr<const SnapshotNodes> {
    std::shared_lock lock(state.graph_snapshot_lock);
    if (followed && holds_copies_of(state.graph_snapshot, key)) {
      // The call graph goes over the followed list as it stands.
      read_at_generation = true;
      return state.graph_snapshot->nodes;
    }
    if (!node_list_is_current(state.graph_snapshot, nodes_at, key)) return nullptr;
    patchable = patchable_calls_of(*state.graph_snapshot);
    list_generation = state.graph_snapshot->generation;
    read_at_generation = list_generation == generation;
    return state.graph_snapshot->nodes;
  };
  std::shared_ptr<const SnapshotNodes> nodes = current_nodes();
  if (!nodes) {
    if (auto failure = load_snapshot_nodes(state)) return failure;
    {
      std::shared_lock lock(state.graph_snapshot_lock);
      if (usable()) return std::nullopt;  // the kept copy file had it
    }
    nodes = current_nodes();
  }
  base::Result<GraphSnapshot> built = base::fail("no graph backend is open");
  // A patched list of the follower a whole build lays out, for the tables
  // over its view.
  std::shared_ptr<const SnapshotNodes> laid_out_from;
  // After edits only the edges touching what was written are read;
  // otherwise every edge, over the list flattened first so that the next
  // edits patch this graph in turn.
  std::optional<GraphSnapshot> patched;
  bool built_whole = false;  // every edge read, whatever the list
  bool has_backend = false;
  {
    std::shared_lock backend_lock(state.backend_lock);
    has_backend = state.backend != nullptr;
    if (has_backend && nodes) patched = patched_call_graph(patchable, nodes, *state.backend, key, generation);
  }
  if (patched) {
    built = std::move(*patched);
  } else if (has_backend) {
    const WholeCallGraphBuild whole(state.building_whole_call_graph, state.listing_tables_edge_read);
    // A patched list with no whole graph to patch from: that graph is
    // built over its base and patched, the list left as it is, when the
    // journal names every write since the list was patched (else it is
    // read again below, as after a write the journal cannot name).
    std::optional<GraphSnapshot> over_base;
    if (!followed && nodes && nodes->is_patched() && backend::written_since_generation(list_generation)) {
      patchable.reset();
      let_go_before_whole_build(state, nodes, /*list_is_used=*/true, key);
      // The listing tables let go of as stale are patched over the list
      // first, as past a whole read: the listing calls answer from tables
      // of the graph as it is while every edge is read.
      (void)patch_tables_past_whole_read(state, nodes, generation);
      std::shared_lock backend_lock(state.backend_lock);
      if (state.backend) over_base = built_over_patch_base(nodes, *state.backend, key, generation);
    }
    built_whole = true;
    if (over_base) {
      built = std::move(*over_base);
    } else {
      // The graph moved while its nodes were read, or a write the journal
      // cannot tell from one of edges alone may have written nodes too:
      // they are read again with the edges. So is a patched list (but the
      // follower's) whose graph could not be patched over its base, rather
      // than laid out: its layout stood beside it and its base while it was
      // made (1.3 GB more for seconds on the Linux tree, the server's peak
      // after an edit burst, where a whole read past patching is followed
      // by such a build over the list patched since).
      const bool reads_list = !nodes || !read_at_generation || (!followed && nodes->is_patched());
      if (reads_list) {
        // (Beside the read ahead's build, a second whole list.)
        if (CopiesBuild::Clock::duration running_for{}; state.copies_build.holds_back_whole_reads(&running_for))
          return copies_building_text(std::chrono::duration_cast<std::chrono::seconds>(running_for).count());
      }
      if (!followed) {
        patchable.reset();
        let_go_before_whole_build(state, nodes, !reads_list, key);
      }
      if (reads_list) {
        base::Result<std::shared_ptr<const SnapshotNodes>> scanned = base::fail("no graph backend is open");
        if (followed) {
          std::shared_lock backend_lock(state.backend_lock);
          if (state.backend) scanned = scan_snapshot_nodes(*state.backend);
        } else {
          // This build's hold on the list it replaces goes too.
          nodes.reset();
          scanned = read_whole_list_in_place(state, key, nodes_at, generation);
          // The listing tables let go of for that read are patched over the
          // list read before the call graph is built over it.
          if (scanned) (void)patch_tables_past_whole_read(state, *scanned, generation);
        }
        if (!scanned) return scanned.error().message();
        nodes = std::move(*scanned);
      }
      std::shared_lock backend_lock(state.backend_lock);
      if (state.backend) {
        const backend::Backend& graph = *state.backend;
        if (nodes->is_patched()) laid_out_from = nodes;
        nodes = nodes->flattened(nodes);
        spdlog::info("call graph built whole over {} nodes", nodes->size());
        if (const auto added = base::added_test_time("CVN_SLOW_CALL_GRAPH_MS"); added.count() > 0)
          std::this_thread::sleep_for(added);
        built = build_call_graph_and_lookups(nodes, [&](const auto& visit) { return graph.scan_call_edges(visit); },
                                             key, generation);
      }
    }
  }
  if (!built) return built.error().message();
  built->node_generation = nodes_at;
  // Put in place even over a node list loaded meanwhile at a newer
  // generation: the caller reads this call graph, and every reader checks
  // the generations, so an older snapshot is only built again.
  base::note_memory(built_whole ? "call graph built whole" : "call graph patched");
  {
    std::unique_lock write(state.graph_snapshot_lock);
    state.graph_snapshot = std::move(*built);
  }
  base::note_memory("call graph placed");
  if (laid_out_from) {
    carry_tables_to_layout(state, laid_out_from, nodes);
    laid_out_from.reset();
  }
  // The list and call graph a whole build replaced (gigabytes on a large
  // tree) go back to the system rather than stay counted as free space.
  // A patch frees the patch before it, a little at a time and every few
  // seconds during an edit burst: that free space built up to a gigabyte
  // of resident memory between whole builds, the server's level after a
  // burst on the Linux tree. It goes back off this call's path.
  if (built_whole)
    base::give_back_freed_memory();
  else
    base::give_back_freed_memory_soon();
  return std::nullopt;
}

namespace {

std::optional<std::string> load_snapshot_nodes_once(McpServerState& state, bool try_kept_copy, bool may_wait);

// A call whose list would be read whole while the read ahead builds the
// copies: it waits a moment for the build's list (or its end), as the
// symbol search does, and is then loaded as before; past that it says the
// graph is loading. A second whole list read beside the build's (or
// beside the follower's copies it waits on) was the server's peak on the
// Linux tree: files the watcher wrote during a hand-over left the build's
// list too far behind to patch, and each call read its own.
std::optional<std::string> whole_read_held_back(McpServerState& state, bool try_kept_copy, bool may_wait,
                                                CopiesBuild::Clock::duration running_for) {
  const std::string key = current_project_key(state);
  auto answers = [&] {
    std::shared_lock lock(state.graph_snapshot_lock, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    return node_list_is_current(state.graph_snapshot, backend::node_generation(), key) ||
           files_to_patch(state.graph_snapshot, key).has_value();
  };
  if (may_wait &&
      state.copies_build.wait_until_ready(state.copies_build.call_wait, answers, running_for))
    return load_snapshot_nodes_once(state, try_kept_copy, false);
  return copies_building_text(std::chrono::duration_cast<std::chrono::seconds>(running_for).count());
}

std::optional<std::string> load_snapshot_nodes_once(McpServerState& state, bool try_kept_copy, bool may_wait) {
  const std::uint64_t nodes_at = backend::node_generation();
  const std::uint64_t generation = backend::graph_generation();
  std::string key = current_project_key(state);
  const bool followed = answers_from_followed_copies(state, key);
  auto usable = [&] {
    if (followed && holds_copies_of(state.graph_snapshot, key))
      return true;
    return node_list_is_current(state.graph_snapshot, nodes_at, key);
  };
  {
    std::shared_lock lock(state.graph_snapshot_lock);
    if (usable()) return std::nullopt;
  }
  // The tools that answer then read by name; any other path fails here
  // rather than build the list beside the linking.
  if (defers_whole_node_read(state)) return std::string(kDeferredNodeListText);
  // (Not usable while followed: no list is held.)
  if (followed) {
    if (auto failure = read_first_followed_list(state)) return failure;
    std::shared_lock lock(state.graph_snapshot_lock);
    if (usable()) return std::nullopt;
  }
  if (try_kept_copy && key.empty() && take_kept_copies(state)) {
    std::shared_lock lock(state.graph_snapshot_lock);
    if (usable()) return std::nullopt;
  }
  std::unique_lock write(state.graph_snapshot_lock);
  if (usable()) return std::nullopt;

  // After an edit the list kept is patched with the rows of the files
  // written since it was made, read by file, instead of read whole again.
  const std::optional<std::set<std::string>> patch_files = files_to_patch(state.graph_snapshot, key);
  if (CopiesBuild::Clock::duration running_for{};
      !patch_files && state.copies_build.holds_back_whole_reads(&running_for)) {
    write.unlock();
    return whole_read_held_back(state, try_kept_copy, may_wait, running_for);
  }
  // The listing tables' read of every edge under way holds the list this
  // whole read replaces (and its base) until its tables are placed: read
  // now, the new list stood beside both (1.9 GB more on the Linux tree
  // during an edit burst). The read waits for it, outside the snapshot's
  // lock so that the symbol tools answer meanwhile, and then looks again.
  if (!patch_files) {
    std::unique_lock edge_read(state.listing_tables_edge_read, std::try_to_lock);
    if (!edge_read.owns_lock()) {
      write.unlock();
      edge_read.lock();
      edge_read.unlock();
      return load_snapshot_nodes_once(state, try_kept_copy, may_wait);
    }
  }
  base::Result<std::shared_ptr<const SnapshotNodes>> nodes = base::fail("no graph backend is open");
  {
    std::shared_lock backend_lock(state.backend_lock);
    if (state.backend) {
      const backend::Backend& graph = *state.backend;
      if (patch_files) {
        auto rows = graph.nodes_of_files({patch_files->begin(), patch_files->end()});
        if (!rows) return rows.error().message();
        const std::size_t read_back = rows->size();
        nodes = SnapshotNodes::patched_again(state.graph_snapshot->nodes, *patch_files, std::move(*rows));
        spdlog::info("node list patched with {} rows of the {} files written since it was made ({} files patched in)",
                     read_back, patch_files->size(), (*nodes)->patched_files().size());
        base::note_memory("node list patched");
        // Laid out anew beside the calls well before a patch gives way.
        if (*nodes && (*nodes)->patched_files().size() >= kRebasedPatchedFiles) state.whole_copies_wanted.raise();
      } else {
        // The list kept is past patching and is replaced once this read
        // is in place; the lock held keeps every reader out until then.
        // It goes now, with the call graph over it and stale tables,
        // rather than stay beside the whole read: after an edit burst on
        // the Linux tree that was the server's peak (1.5 GB more).
        // Tables over it go whatever their generation: they hold it.
        if (state.graph_snapshot && state.graph_snapshot->nodes)
          let_go_of_tables_over(state, state.graph_snapshot->nodes);
        state.graph_snapshot.reset();
        let_go_of_stale_tables(state, nullptr, /*keep_current=*/true, key);
        base::give_back_freed_memory();
        nodes = scan_snapshot_nodes(graph);
        if (const auto added = added_node_list_time(); added.count() > 0) std::this_thread::sleep_for(added);
      }
    }
  }
  if (!nodes) return nodes.error().message();
  GraphSnapshot snapshot;
  // The call graph of the list patched from stays, to be patched in turn
  // (see load_graph_snapshot); it no longer answers for this list.
  if (patch_files) snapshot.patchable = patchable_calls_of(*state.graph_snapshot);
  snapshot.key = std::move(key);
  snapshot.generation = generation;
  snapshot.node_generation = nodes_at;
  snapshot.nodes = std::move(*nodes);
  snapshot.has_call_graph = false;
  state.graph_snapshot = std::move(snapshot);
  // A search waiting for the read ahead's copies needs only this list.
  write.unlock();
  state.copies_build.copy_in_place();
  // The patched list replaced, once the calls reading it let go (see
  // load_graph_snapshot's give-back after a patch).
  if (patch_files) base::give_back_freed_memory_soon();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> load_snapshot_nodes(McpServerState& state, bool try_kept_copy) {
  return load_snapshot_nodes_once(state, try_kept_copy, true);
}

std::optional<std::string> path_mismatch_warning(McpServerState& state) {
  // The first few file nodes are the sample: reading every node for them
  // took seconds on a large tree, in every answer that found nothing.
  constexpr std::uint64_t kSampled = 5;
  base::Result<std::vector<backend::NodeRow>> nodes = base::fail("no graph backend is open");
  {
    std::shared_lock lock(state.backend_lock);
    if (state.backend) nodes = state.backend->first_nodes_of_type("FILE", kSampled);
  }
  if (!nodes) return std::nullopt;
  int sampled = 0;
  int missing = 0;
  for (const backend::NodeRow& node : *nodes) {
    if (node.file_path.empty()) continue;
    ++sampled;
    std::string_view stored = node.file_path;
    while (stored.starts_with("./")) stored.remove_prefix(2);
    std::error_code ec;
    const auto status = std::filesystem::status(state.root / std::filesystem::path(stored), ec);
    if (ec || !std::filesystem::exists(status)) ++missing;
  }
  if (missing < 2) return std::nullopt;
  return fmt::format(
      "⚠  Path mismatch: the graph was indexed at a different path than this MCP server's root ({}). "
      "Results may be empty or stale. Restart with `cvn mcp -p <correct-path>` or re-index with `cvn watch .`",
      state.root.string());
}

}  // namespace mcp
