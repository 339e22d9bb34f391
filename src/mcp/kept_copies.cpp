// Carrying the kept copies between server runs; see kept_copies.h.
#include "mcp/kept_copies.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

#include <spdlog/spdlog.h>

#include "base/added_test_time.h"
#include "base/start_trace.h"
#include "base/freed_memory.h"
#include "backend/backend.h"
#include "backend/graph_generation.h"
#include "mcp/call_graph.h"
#include "mcp/graph_snapshot.h"
#include "mcp/graph_tables.h"
#include "mcp/kept_copy_file.h"
#include "mcp/search_names_file.h"
#include "mcp/server_state.h"
#include "mcp/whole_call_graph_build.h"

namespace mcp {
namespace {

// What the copies are made from: the generations and the project read
// first, then the store's write stamp and the file that goes with it.
struct CopySource {
  std::uint64_t node_generation = 0;
  std::uint64_t generation = 0;
  std::string stamp;
  std::filesystem::path path;
};

// Once `flat` is the snapshot's list: tables over the patched list's view
// read it from now on, and tables laid out over another copy of the list
// are let go of and built again over it, so that the server holds one list.
void move_tables_to_layout(McpServerState& state, const std::shared_ptr<const SnapshotNodes>& patched,
                           const std::shared_ptr<const SnapshotNodes>& flat) {
  carry_tables_to_layout(state, patched, flat);
  KeptGraphTables dropped;
  {
    std::lock_guard lock(state.graph_tables_mutex);
    if (state.graph_tables.tables && state.graph_tables.tables->shared_nodes() != flat)
      dropped = std::exchange(state.graph_tables, {});
  }
  keep_without_list(state, std::move(dropped));
}

// The generations of this moment; none for a switched project.
std::optional<CopySource> copy_generations(McpServerState& state) {
  CopySource source;
  source.node_generation = backend::node_generation();
  source.generation = backend::graph_generation();
  std::shared_lock project(state.switched_project_lock);
  if (state.switched_project) return std::nullopt;
  return source;
}

// Adds the store's write stamp and the file that goes with it; false on
// the graph service, for a store that keeps no stamps or has no file, and
// when there is no backend.
bool add_store_stamp(McpServerState& state, CopySource& source) {
  std::shared_lock lock(state.backend_lock);
  if (!state.backend || state.backend->is_graph_service()) return false;
  auto path = kept_copy_path(*state.backend);
  if (!path) return false;
  auto stamp = state.backend->graph_stamp();
  if (!stamp || !*stamp) return false;
  source.stamp = std::move(**stamp);
  source.path = std::move(*path);
  return true;
}

std::optional<CopySource> copy_source(McpServerState& state) {
  std::optional<CopySource> source = copy_generations(state);
  if (!source || !add_store_stamp(state, *source)) return std::nullopt;
  return source;
}

bool is_graph_service(McpServerState& state) {
  std::shared_lock lock(state.backend_lock);
  return !state.backend || state.backend->is_graph_service();
}

// The state's copies, when all three are those of this generation.
struct CurrentCopies {
  std::shared_ptr<const SnapshotNodes> nodes;
  std::shared_ptr<const GraphTables> tables;
  std::shared_ptr<const CallGraph> calls;  // none when not built yet
};

// The state's node list shows the stored nodes of this moment (edges
// written since do not matter to it). Called with the snapshot's lock held.
bool node_list_current(const McpServerState& state, const CopySource& source) {
  const auto& snapshot = state.graph_snapshot;
  return snapshot && snapshot->key.empty() && snapshot->node_generation == source.node_generation &&
         snapshot->nodes;
}

bool has_current_node_list(McpServerState& state, const CopySource& source) {
  std::shared_lock lock(state.graph_snapshot_lock);
  return node_list_current(state, source);
}

CurrentCopies current_copies(McpServerState& state, const CopySource& source) {
  CurrentCopies copies;
  {
    std::shared_lock lock(state.graph_snapshot_lock);
    const auto& snapshot = state.graph_snapshot;
    if (snapshot && snapshot->key.empty() && snapshot->generation == source.generation &&
        snapshot->node_generation == source.node_generation && snapshot->nodes) {
      copies.nodes = snapshot->nodes;
      if (snapshot->has_call_graph) copies.calls = snapshot->calls;
    }
  }
  std::lock_guard lock(state.graph_tables_mutex);
  const KeptGraphTables& kept = state.graph_tables;
  if (kept.tables && kept.key.empty() && kept.generation == source.generation && kept.tables->has_edges() &&
      kept.tables->has_counts() && kept.tables->shared_nodes() == copies.nodes)
    copies.tables = kept.tables;
  return copies;
}

// Puts the copies of the file in place, unless the state meanwhile holds
// copies of its own of this generation.
bool load_copies(McpServerState& state, const CopySource& source) {
  const auto started = std::chrono::steady_clock::now();
  const start_trace::Step whole_load("kept copies loaded");
  auto reader = KeptCopyReader::open(source.path, source.stamp);
  if (!reader) {
    spdlog::warn("kept copies of the graph not read: {}", reader.error().one_line());
    return false;
  }
  if (!*reader) return false;
  (*reader)->read_ahead();
  std::optional<start_trace::Step> step(std::in_place, "kept node list checked");
  auto nodes = SnapshotNodes::load(**reader);
  if (!nodes) {
    spdlog::warn("kept copies of the graph not read: {}", nodes.error().one_line());
    return false;
  }
  step.emplace("kept tables checked");
  auto tables = GraphTables::load(**reader, *nodes);
  if (!tables) {
    spdlog::warn("kept copies of the graph not read: {}", tables.error().one_line());
    return false;
  }
  // A file written before the call graph could be built holds none: the
  // first call that needs it builds it from the node list.
  std::shared_ptr<const CallGraph> calls;
  step.emplace("kept call graph checked");
  if ((*reader)->has("calls.nodes")) {
    auto loaded = CallGraph::load(**reader, **nodes);
    if (!loaded) {
      spdlog::warn("kept copies of the graph not read: {}", loaded.error().one_line());
      return false;
    }
    calls = std::make_shared<const CallGraph>(std::move(*loaded));
  }
  step.reset();
  // The tables index the file's node list: both go in together, or
  // neither when this generation's node list came from elsewhere meanwhile.
  {
    std::unique_lock write(state.graph_snapshot_lock);
    if (node_list_current(state, source)) return false;
    GraphSnapshot loaded;
    loaded.generation = source.generation;
    loaded.node_generation = source.node_generation;
    loaded.nodes = *nodes;
    loaded.calls = calls;
    loaded.has_call_graph = calls != nullptr;
    state.graph_snapshot = std::move(loaded);
  }
  {
    std::lock_guard lock(state.graph_tables_mutex);
    state.graph_tables = {*tables, source.generation, ""};
    state.graph_tables_size_seen.store((*tables)->nodes().size());
    if ((*tables)->has_edges()) state.graph_tables_held_edges.store(true);
  }
  state.graph_tables_placed.notify_all();
  spdlog::info("kept copies of the graph read in {} ms",
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  return true;
}

// Writes the file when the store was not written since `source` was read
// and the state holds the copies of that moment.
bool save_copies(McpServerState& state, const CopySource& source) {
  const CurrentCopies copies = current_copies(state, source);
  if (!copies.nodes || !copies.tables) return false;
  // A patched call graph reads through its base: it is not written.
  if (copies.calls && copies.calls->is_patched()) return false;
  {
    std::shared_lock lock(state.backend_lock);
    if (!state.backend) return false;
    auto stamp = state.backend->graph_stamp();
    if (!stamp || !*stamp || **stamp != source.stamp) return false;
  }
  const auto started = std::chrono::steady_clock::now();
  KeptCopyWriter writer;
  copies.nodes->save(writer);
  copies.tables->save(writer);
  if (copies.calls) copies.calls->save(writer);
  if (auto written = writer.write(source.path, source.stamp); !written) {
    spdlog::warn("kept copies of the graph not written: {}", written.error().one_line());
    return false;
  }
  spdlog::info("kept copies of the graph written in {} ms",
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  return true;
}

// Writes the file of search names beside the kept copy file when the
// state's node list shows the store at `source` (read whole, not patched)
// and no file for that stamp is there yet. Once the copies are in place,
// so that no call waits for it, and before the kept copy file, which takes
// longer to write: a server ended soon after still leaves the names a
// restarted server's search answers from.
void save_search_names(McpServerState& state, const CopySource& source) {
  std::shared_ptr<const SnapshotNodes> nodes;
  {
    std::shared_lock lock(state.graph_snapshot_lock);
    if (!node_list_current(state, source) || state.graph_snapshot->nodes->is_patched()) return;
    nodes = state.graph_snapshot->nodes;
  }
  std::filesystem::path path;
  {
    std::shared_lock lock(state.backend_lock);
    if (!state.backend) return;
    auto at = search_names_path(*state.backend);
    auto stamp = state.backend->graph_stamp();
    if (!at || !stamp || !*stamp || **stamp != source.stamp) return;
    path = std::move(*at);
  }
  if (search_names_file_matches(path, source.stamp)) return;
  const auto started = std::chrono::steady_clock::now();
  if (auto written = write_search_names_file(path, *nodes, source.stamp); !written) {
    spdlog::warn("search names not written: {}", written.error().one_line());
    return;
  }
  base::give_back_freed_memory();
  spdlog::info("search names written in {} ms",
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
}

// The copies as the tools' first calls build them: lightest first, so a
// call waits only for what it reads: the node list and its lookups
// (symbol tools), the tables (listing tools), then the call graph
// (callers and callees), which does not hold the node list.
// Each copy built from the store leaves its scratch freed (the pieces of
// the read, hash tables, sort keys); its pages go back to the system before
// the next copy is built, so that the next one's scratch comes on top of
// the copies alone. Built one after another without this, the call graph's
// scratch came on top of every earlier step's freed pages: the server's
// peak on the Linux tree.
void build_copies(McpServerState& state, bool tables_beside_calls = false) {
  if (load_snapshot_nodes(state, false)) return;
  base::give_back_freed_memory();
  {
    std::shared_ptr<const SnapshotNodes> nodes;
    {
      std::shared_lock lock(state.graph_snapshot_lock);
      if (state.graph_snapshot) nodes = state.graph_snapshot->nodes;
    }
    if (nodes) nodes->prepare_lookups();
  }
  base::give_back_freed_memory();
  if (tables_beside_calls && state.tables_refresher_runs.load()) {
    // Not under the tables' lock for the whole build: the listing calls
    // meanwhile answer from the tables as they stand.
    refresh_graph_tables(state, {.edges = true, .counts = true});
  } else if (!load_graph_tables(state, {.edges = true, .counts = true})) {
    return;
  }
  base::give_back_freed_memory();
  (void)load_graph_snapshot(state);
}

// The rebase of a list patched with many files during an edit burst (see
// rebase_patched_copies), as a call graph built whole over a list read
// again is made: the call graph over the patched list (and the whole one it
// reads through) goes first, then the patched list, its base and the tables
// over them, and only then is the list read whole from the store and put
// in their place; the callers and callees answer from the store until the
// new call graph is in place, the symbol tools while the list is read.
// Laid out in memory from the patched list instead, the layout stood beside
// the patched list and its base for seconds (1.3-1.4 GB more on the Linux
// tree, from a level that moves with the calls in flight): the server's
// peak after an edit burst. The read costs a few seconds of the store per
// rebase, and the tables are built again by their next reader (during a
// burst they are anyway). The copies stand at the generations `source`
// read, over any list patched meanwhile: the next reader patches them from
// there, files already read included.
bool rebase_in_place(McpServerState& state, const CopySource& source, std::shared_ptr<const SnapshotNodes> patched) {
  // A call's own build (its call graph is let go of below) waits for this
  // one and then finds it in place, rather than read every edge beside it.
  std::lock_guard building(state.call_graph_build_mutex);
  const WholeCallGraphBuild whole(state.building_whole_call_graph, state.listing_tables_edge_read);
  const std::size_t patched_files = patched->patched_files().size();
  {
    std::shared_ptr<const SnapshotNodes> base = patched->patch_base();
    std::unique_lock write(state.graph_snapshot_lock);
    const auto& now = state.graph_snapshot;
    if (!now || !now->key.empty() || !now->nodes || !now->nodes->is_patched() || now->nodes->patch_base() != base)
      return false;
    state.graph_snapshot->calls = nullptr;
    state.graph_snapshot->has_call_graph = false;
    state.graph_snapshot->patchable.reset();
  }
  // No tables read the list read next: every one goes, those over the
  // patched list's view with their hold on it and its base.
  let_go_of_stale_tables(state, nullptr, /*keep_current=*/false, "");
  patched.reset();
  auto read = read_whole_list_in_place(state, "", source.node_generation, source.generation);
  base::give_back_freed_memory();
  if (!read) {
    spdlog::warn("copies not laid out anew over {} patched files: {}", patched_files, read.error().one_line());
    return false;
  }
  std::shared_ptr<const SnapshotNodes> list = std::move(*read);
  auto put_in_place = [&](const std::optional<GraphSnapshot>& now) {
    return now && now->key.empty() && now->nodes &&
           (now->nodes == list || (now->nodes->is_patched() && now->nodes->patch_base() == list));
  };
  {
    std::shared_lock lock(state.graph_snapshot_lock);
    if (!put_in_place(state.graph_snapshot) || state.graph_snapshot->has_call_graph) return false;
  }
  // The listing tables let go of above, kept without their list, are
  // patched over the new one before its call graph is built: the listing
  // calls answer from the graph as it is again seconds sooner.
  (void)patch_tables_past_whole_read(state, list, source.generation);
  base::Result<GraphSnapshot> built = base::fail("no graph backend is open");
  {
    std::shared_lock lock(state.backend_lock);
    if (!state.backend) return false;
    const backend::Backend& graph = *state.backend;
    if (const auto added = base::added_test_time("CVN_SLOW_CALL_GRAPH_MS"); added.count() > 0)
      std::this_thread::sleep_for(added);
    built = build_call_graph_and_lookups(list, [&](const auto& visit) { return graph.scan_call_edges(visit); }, "",
                                         source.generation);
  }
  if (!built) return false;
  built->node_generation = source.node_generation;
  {
    std::unique_lock write(state.graph_snapshot_lock);
    // Not over copies read whole again meanwhile, nor over another project's.
    if (!put_in_place(state.graph_snapshot)) return false;
    state.graph_snapshot = std::move(*built);
  }
  base::give_back_freed_memory();
  spdlog::info("copies laid out anew over {} patched files", patched_files);
  return true;
}

// A node list patched after edits laid out whole, with a call graph built
// over it from the store, put in place when nothing was written meanwhile:
// the kept copy file holds copies of their own, never a patch over a base.
// Built beside the tools' calls, which go on answering from the patched
// copies. True when it put them in place.
// With `even_if_written` (an edit burst's rebase), they are put in place
// also over a list patched since from the same base, as rebase_in_place
// tells.
bool settle_patched_copies(McpServerState& state, bool even_if_written = false) {
  const std::optional<CopySource> source = copy_generations(state);
  if (!source) return false;
  std::shared_ptr<const SnapshotNodes> patched;
  {
    std::shared_lock lock(state.graph_snapshot_lock);
    if (!node_list_current(state, *source) || !state.graph_snapshot->nodes->is_patched()) return false;
    patched = state.graph_snapshot->nodes;
  }
  if (even_if_written) {
    if (patched->patched_files().size() < kRebasedPatchedFiles) return false;
    return rebase_in_place(state, *source, std::move(patched));
  }
  std::shared_ptr<const SnapshotNodes> base = patched->patch_base();
  // Tables over another list than this one's layout are let go of once
  // the new copies are in place anyway: their list and edges go before the
  // new list and call graph are built beside the old ones, not after.
  // Tables over this very layout stay and serve the new copies.
  let_go_of_stale_tables(state, patched, /*keep_current=*/false, "");
  // Not beside a rebuild of the listing tables' edges: the layout and every
  // call edge on top of theirs.
  std::unique_lock reading_edges(state.listing_tables_edge_read);
  auto flat = patched->flattened(patched);
  base::Result<GraphSnapshot> built = base::fail("no graph backend is open");
  {
    std::shared_lock lock(state.backend_lock);
    if (!state.backend) return false;
    const backend::Backend& graph = *state.backend;
    built = build_call_graph_and_lookups(flat, [&](const auto& visit) { return graph.scan_call_edges(visit); }, "",
                                         source->generation);
  }
  reading_edges.unlock();
  if (!built) return false;
  built->node_generation = source->node_generation;
  {
    std::unique_lock write(state.graph_snapshot_lock);
    if (!node_list_current(state, *source) || backend::graph_generation() != source->generation) return false;
    state.graph_snapshot = std::move(*built);
  }
  move_tables_to_layout(state, patched, flat);
  // The patched list, its base and the old call graph.
  patched.reset();
  base.reset();
  base::give_back_freed_memory();
  return true;
}

bool file_matches(const CopySource& source) {
  auto reader = KeptCopyReader::open(source.path, source.stamp);
  return reader && *reader;
}

}  // namespace

std::optional<std::filesystem::path> kept_copy_path(const backend::Backend& graph) {
  auto file = graph.graph_file();
  if (!file) return std::nullopt;
  return file->parent_path() / "navigation.copy";
}

bool take_kept_copies(McpServerState& state) {
  // A current node list, wherever it came from, leaves the file nothing
  // to add (its tables and call graph index its own list), and costs no
  // query of the store: the stamp is read only when something is loaded.
  std::optional<CopySource> source = copy_generations(state);
  if (!source || has_current_node_list(state, *source)) return false;
  std::optional<start_trace::Step> waited(std::in_place, "waited for the kept copies' lock");
  std::lock_guard reading(state.kept_copy_mutex);
  waited.reset();
  source = copy_generations(state);
  if (!source || has_current_node_list(state, *source)) return false;
  if (!add_store_stamp(state, *source)) return false;
  return load_copies(state, *source);
}

bool take_current_kept_copies(McpServerState& state) {
  const std::optional<CopySource> source = copy_source(state);
  if (!source || !file_matches(*source)) return false;
  return take_kept_copies(state);
}

bool take_current_kept_copies_unless_read_ahead(McpServerState& state) {
  if (state.copies_build.holds_back_whole_reads()) return false;
  return take_current_kept_copies(state);
}

bool copies_come_from_store(McpServerState& state) {
  if (is_graph_service(state)) return false;
  const std::optional<CopySource> source = copy_source(state);
  return !source || !file_matches(*source);
}

bool rebase_patched_copies(McpServerState& state) {
  // (Below kRebasedPatchedFiles patched files nothing is done.)
  if (is_graph_service(state)) return false;
  return settle_patched_copies(state, /*even_if_written=*/true);
}

bool refresh_kept_copy_file(McpServerState& state) {
  if (is_graph_service(state)) return false;
  if (settle_patched_copies(state)) build_copies(state, /*tables_beside_calls=*/true);
  const std::optional<CopySource> source = copy_source(state);
  if (!source) return false;
  save_search_names(state, *source);
  const CurrentCopies current = current_copies(state, *source);
  if (!current.nodes || !current.tables || !current.calls || file_matches(*source)) return false;
  return save_copies(state, *source);
}

WarmedFrom warm_graph_copies(McpServerState& state, const std::function<void()>& built) {
  const BuildsCopies building_here;
  auto in_place = [&] {
    if (built) built();
  };
  if (is_graph_service(state)) {
    in_place();
    return WarmedFrom::Nothing;
  }
  const std::optional<CopySource> source = copy_source(state);
  if (!source) {
    build_copies(state);
    in_place();
    return WarmedFrom::Store;
  }
  const CurrentCopies current = current_copies(state, *source);
  if (current.nodes && current.tables) {
    // Copies built by calls since the last file are carried over too,
    // with the call graph when no call has built it yet.
    build_copies(state);
    in_place();
    save_search_names(state, *source);
    if (!file_matches(*source)) save_copies(state, *source);
    return WarmedFrom::Nothing;
  }
  if (take_kept_copies(state)) {
    build_copies(state);  // what the file does not hold
    in_place();
    save_search_names(state, *source);
    return WarmedFrom::KeptCopy;
  }
  build_copies(state);
  in_place();
  save_search_names(state, *source);
  save_copies(state, *source);
  return WarmedFrom::Store;
}

}  // namespace mcp
