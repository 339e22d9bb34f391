// Following the start-up index with the tools' copies; see
// partial_graph_follower.h.
#include "mcp/partial_graph_follower.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <vector>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_set>
#include <utility>

#include <unistd.h>

#include <spdlog/spdlog.h>

#include "backend/backend.h"
#include "backend/graph_generation.h"
#include "base/freed_memory.h"
#include "base/output.h"
#include "mcp/call_graph.h"
#include "mcp/graph_snapshot.h"
#include "mcp/kept_copies.h"
#include "mcp/kept_copy_file.h"
#include "mcp/server_state.h"

namespace mcp {
namespace {

namespace fs = std::filesystem;

// The stamp of a scratch copy: it is read back only by the process that
// wrote it, a moment after writing it.
constexpr std::string_view kFollowStamp = "followed";

bool project_switched(McpServerState& state) {
  std::shared_lock lock(state.switched_project_lock);
  return state.switched_project.has_value();
}

std::string follow_prefix(const fs::path& kept) { return kept.filename().string() + ".follow."; }

// Where this process writes its scratch copies (`part`: what of the
// copies it holds): beside the kept copy file, named for this process so
// that a later start knows whether its writer still runs. None on the
// graph service or a store without a file.
std::optional<fs::path> follow_scratch_path(const backend::Backend& graph, std::string_view part) {
  auto kept = kept_copy_path(graph);
  if (!kept) return std::nullopt;
  return kept->parent_path() / (follow_prefix(*kept) + std::to_string(::getpid()) + "." + std::string(part));
}

// What `save` adds, written to a scratch file that is mapped and removed at
// once: the mapping keeps the file until the copies read from it go, so
// nothing is left behind however the process ends. None when it cannot be
// written or read back.
std::shared_ptr<const KeptCopyReader> scratch_mapping(const fs::path& scratch,
                                                      const std::function<void(KeptCopyWriter&)>& save) {
  KeptCopyWriter writer;
  save(writer);
  if (auto written = writer.write(scratch, kFollowStamp); !written) return nullptr;
  auto opened = KeptCopyReader::open(scratch, kFollowStamp);
  std::error_code ignored;
  fs::remove(scratch, ignored);
  if (!opened) return nullptr;
  return *opened;
}

// The copies moved out of the heap: written to scratch files, their heap
// copies freed, and used from the mappings. On a tree the size of the
// Linux sources the node list is over a gigabyte; in the heap, each read
// held the old list beside the new one while the index run itself was at
// its largest. A copy that cannot be moved stays in the heap, which
// answers the same.
struct Mapped {
  std::shared_ptr<const SnapshotNodes> nodes;
  std::shared_ptr<const CallGraph> calls;
  std::vector<std::shared_ptr<const KeptCopyReader>> files;
};

// The heap list is freed before the mapped one is made from the file
// alone, so the two are never held at once; when the file then cannot be
// read, there is no list.
void map_node_list(Mapped& copies, const fs::path& scratch) {
  auto file = scratch_mapping(scratch, [&](KeptCopyWriter& writer) { copies.nodes->save(writer); });
  if (!file) return;
  copies.nodes.reset();
  base::give_back_freed_memory();
  auto loaded = SnapshotNodes::load(*file);
  if (!loaded) return;
  copies.nodes = std::move(*loaded);
  copies.files.push_back(std::move(file));
}

void map_call_graph(Mapped& copies, const fs::path& scratch) {
  auto file = scratch_mapping(scratch, [&](KeptCopyWriter& writer) { copies.calls->save(writer); });
  if (!file) return;
  auto loaded = CallGraph::load(*file, *copies.nodes);
  if (!loaded) return;
  copies.calls = std::make_shared<const CallGraph>(std::move(*loaded));
  base::give_back_freed_memory();
  copies.files.push_back(std::move(file));
}

// Late in the writing, and once it is done, a read takes back only the
// files written since the last whole read: the run's linking holds the
// most memory it ever does, and a whole list built beside it (over a
// gigabyte on the Linux sources) would come on top.
bool reads_by_patch(const indexing::IndexProgress::Reading& reading) {
  if (reading.phase != indexing::IndexProgress::Phase::Writing) return true;
  return reading.written * 100 >= reading.total * kWholeReadsUntilPercent;
}

void drop_followed_pages(McpServerState& state) {
  std::shared_lock lock(state.graph_snapshot_lock);
  for (const auto& file : state.followed_copy_files) file->drop_resident_pages();
}

// A read begun while the start-up index ran is given up once the gate
// opens: the run's end moved the generations, so its copies would answer
// no call, and going on it sat beside the hand-over's whole read (the
// server's largest after the index) for as long as it took: a call-graph
// read of the linking holds 1.3 GB for up to 20 s on the Linux tree, and
// went on 15 s past the gate there. Its scans cannot stop part-way:
// once given up they pass over the rest of their rows without keeping
// them. A read begun with the gate open (no index to follow), or made
// for a call that waits for it (none given), is never given up.
class UntilTheGateOpens {
 public:
  explicit UntilTheGateOpens(const StartupGate* gate) : gate_(gate != nullptr && !gate->is_open() ? gate : nullptr) {}

  bool given_up() const {
    if (given_up_.load(std::memory_order_relaxed)) return true;
    if (gate_ == nullptr || !gate_->is_open()) return false;
    given_up_.store(true, std::memory_order_relaxed);
    return true;
  }
  // Asked for each row a scan visits (on whichever thread visits it); the
  // gate, behind its mutex, is looked at every few thousand rows.
  bool passes_over_row() const {
    if (given_up_.load(std::memory_order_relaxed)) return true;
    if (rows_.fetch_add(1, std::memory_order_relaxed) % kRowsBetweenLooks != 0) return false;
    return given_up();
  }

 private:
  static constexpr std::size_t kRowsBetweenLooks = 4096;
  const StartupGate* gate_;  // none: never given up
  mutable std::atomic<bool> given_up_{false};
  mutable std::atomic<std::size_t> rows_{0};
};

// The store's scans, passing over their rows once `until` gave the read up.
auto node_scan(const backend::Backend& graph, const UntilTheGateOpens& until) {
  return [&graph, &until](const std::function<void(const backend::NodeView&)>& visit) {
    return graph.scan_all_nodes([&](const backend::NodeView& node) {
      if (!until.passes_over_row()) visit(node);
    });
  };
}

auto call_edge_scan(const backend::Backend& graph, const UntilTheGateOpens& until,
                    const std::function<void(const backend::CallEdgeView&)>& also = {}) {
  return [&graph, &until, also](const std::function<void(const backend::CallEdgeView&)>& visit) {
    return graph.scan_call_edges([&](const backend::CallEdgeView& edge) {
      if (until.passes_over_row()) return;
      if (also) also(edge);
      visit(edge);
    });
  };
}

std::unexpected<base::Error> given_up_read() { return base::fail("the read was given up: the start-up index ended"); }

}  // namespace

namespace {

// Edges in key order, each once, as a store's call_edges_touching gives
// them.
std::vector<backend::CallEdgeRow> in_edge_order(std::vector<backend::CallEdgeRow> edges) {
  std::sort(edges.begin(), edges.end(), [](const backend::CallEdgeRow& a, const backend::CallEdgeRow& b) {
    return std::tie(a.source, a.target) < std::tie(b.source, b.target);
  });
  edges.erase(std::unique(edges.begin(), edges.end(),
                          [](const backend::CallEdgeRow& a, const backend::CallEdgeRow& b) {
                            return a.source == b.source && a.target == b.target;
                          }),
              edges.end());
  return edges;
}

// The list read whole that a read may patch, and the call graph built over
// it, when the state's snapshot is that list or a list patched from it.
struct PatchBase {
  std::shared_ptr<const SnapshotNodes> nodes;
  std::optional<PatchableCalls> calls;
};

std::optional<PatchBase> patch_base_of(const GraphSnapshot& kept, const std::shared_ptr<const SnapshotNodes>& base) {
  if (!base || base->is_patched()) return std::nullopt;
  if (kept.nodes == base) {
    PatchBase found{base, std::nullopt};
    if (kept.has_call_graph && kept.calls && !kept.calls->is_patched())
      found.calls = PatchableCalls{kept.calls, base, kept.generation};
    return found;
  }
  if (!kept.nodes->is_patched() || kept.nodes->patch_base() != base) return std::nullopt;
  PatchBase found{base, std::nullopt};
  if (kept.patchable && kept.patchable->nodes == base) found.calls = kept.patchable;
  return found;
}

// The list read whole, with its call graph when `with_calls`, both moved
// to scratch files when the store has a place for them.
base::Result<GraphSnapshot> read_whole(const backend::Backend& graph, bool with_calls, std::uint64_t generation,
                                       std::vector<std::shared_ptr<const KeptCopyReader>>& files,
                                       const UntilTheGateOpens& until) {
  auto read = SnapshotNodes::build_from(node_scan(graph, until));
  if (!read) return std::unexpected(read.error());
  if (until.given_up()) return given_up_read();
  Mapped copies{.nodes = std::move(*read)};
  // The name lookups are otherwise made by the first call after the swap,
  // which would wait seconds for them on a large graph.
  copies.nodes->prepare_lookups();
  if (auto scratch = follow_scratch_path(graph, "nodes")) map_node_list(copies, *scratch);
  if (!copies.nodes) return base::fail("the followed node list was written but not read back");
  if (until.given_up()) return given_up_read();
  GraphSnapshot snapshot;
  snapshot.generation = generation;
  snapshot.has_call_graph = with_calls;
  if (with_calls) {
    auto calls = CallGraph::build(*copies.nodes, call_edge_scan(graph, until));
    if (!calls) return std::unexpected(calls.error());
    if (until.given_up()) return given_up_read();
    copies.calls = std::make_shared<const CallGraph>(std::move(*calls));
    if (auto scratch = follow_scratch_path(graph, "calls"); scratch && !copies.files.empty())
      map_call_graph(copies, *scratch);
  }
  snapshot.nodes = std::move(copies.nodes);
  snapshot.calls = std::move(copies.calls);
  files = std::move(copies.files);
  return snapshot;
}

constexpr std::size_t kFilesPerPatchRead = 1024;

// The list read whole before, with the nodes of the files written since
// read back; its call graph patched likewise when `with_calls`.
base::Result<GraphSnapshot> read_patch(const backend::Backend& graph, const PatchBase& base,
                                       const FilesSinceWholeRead& since, bool with_calls, std::uint64_t generation,
                                       const UntilTheGateOpens& until) {
  const std::set<std::string>& files = since.files;
  auto given_up = [&] { return until.given_up() || (since.still_wanted && !since.still_wanted()); };
  // A read of every file at once holds the store's answer and its rows
  // together (a gigabyte for the last seventh of the Linux sources): the
  // files are read a slice at a time (the patch puts the rows in order).
  std::vector<backend::NodeRow> rows;
  const std::vector<std::string> paths(files.begin(), files.end());
  for (std::size_t from = 0; from < paths.size(); from += kFilesPerPatchRead) {
    if (given_up()) return base::fail("the patch of the followed list was given up");
    const auto first = paths.begin() + static_cast<std::ptrdiff_t>(from);
    const auto last = paths.begin() + static_cast<std::ptrdiff_t>(std::min(paths.size(), from + kFilesPerPatchRead));
    auto slice = graph.nodes_of_files({first, last});
    if (!slice) return std::unexpected(slice.error());
    rows.insert(rows.end(), std::make_move_iterator(slice->begin()), std::make_move_iterator(slice->end()));
  }
  if (given_up()) return base::fail("the patch of the followed list was given up");
  GraphSnapshot snapshot;
  // A call graph patched from one read before the linking moved edges
  // lacks the calls linked since: it keeps the generation it was read at,
  // so that the follower reads it again (see followed_call_graph_due).
  snapshot.generation = with_calls ? std::min(generation, base.calls->generation) : generation;
  snapshot.nodes = SnapshotNodes::patched(base.nodes, files, std::move(rows));
  snapshot.nodes->prepare_lookups();
  snapshot.patchable = base.calls;
  snapshot.has_call_graph = false;
  if (with_calls) {
    // The edges out of the files written, read by their sources (the key).
    // Those into them from other files are not read: the store has no
    // index on edge targets during the load, and a read by target passes
    // over every edge for each target asked, which late in the run outlasts
    // it. Before the linking, a file's calls end in the file itself (those
    // across files are linked then, and the call graph is read again after:
    // see read_call_graph), so nothing is missed that the store shows.
    auto calls = CallGraph::patched(base.calls->calls, *snapshot.nodes, {},
                                    [&](const auto& sources, const auto&) {
                                      return graph.call_edges_touching(sources, {});
                                    });
    if (!calls) return std::unexpected(calls.error());
    if (until.given_up()) return given_up_read();
    snapshot.calls = std::make_shared<const CallGraph>(std::move(*calls));
    snapshot.has_call_graph = true;
  }
  spdlog::info("followed node list patched with the {} files written since it was read whole", files.size());
  return snapshot;
}

// The call graph of `list` as the store now holds its edges: built whole
// over the list it is patched from (or itself) and moved to a scratch
// file, then patched over `list`, as a whole read followed by patches
// would have made it.
base::Result<GraphSnapshot> read_call_graph(const backend::Backend& graph, const std::shared_ptr<const SnapshotNodes>& list,
                                            std::uint64_t generation,
                                            std::vector<std::shared_ptr<const KeptCopyReader>>& files,
                                            const UntilTheGateOpens& until) {
  const std::shared_ptr<const SnapshotNodes> base = list->is_patched() ? list->patch_base() : list;
  // The edges into the patched nodes are taken from the same pass: the
  // store has no index on edge targets during the load, and a read of
  // them by target would pass over every edge for each one asked.
  std::unordered_set<std::string> patched_ids;
  if (list != base)
    for (const std::uint32_t node : list->added_nodes()) patched_ids.emplace(list->id(node));
  std::vector<backend::CallEdgeRow> into_patched;
  auto whole = CallGraph::build(*base, call_edge_scan(graph, until, [&](const backend::CallEdgeView& edge) {
    if (!patched_ids.empty() && patched_ids.contains(std::string(edge.target)))
      into_patched.push_back(
          {std::string(edge.source), std::string(edge.target), edge.call_line, std::string(edge.later_lines)});
  }));
  if (!whole) return std::unexpected(whole.error());
  if (until.given_up()) return given_up_read();
  Mapped copies{.nodes = base, .calls = std::make_shared<const CallGraph>(std::move(*whole))};
  if (auto scratch = follow_scratch_path(graph, "calls")) map_call_graph(copies, *scratch);
  GraphSnapshot snapshot;
  snapshot.generation = generation;
  snapshot.nodes = list;
  snapshot.has_call_graph = true;
  if (list == base) {
    snapshot.calls = std::move(copies.calls);
  } else {
    auto calls = CallGraph::patched(copies.calls, *list, {},
                                    [&](const std::vector<std::string>& sources, const std::vector<std::string>& targets)
                                        -> base::Result<std::vector<backend::CallEdgeRow>> {
                                      auto out = graph.call_edges_touching(sources, {});
                                      if (!out) return out;
                                      const std::unordered_set<std::string_view> asked(targets.begin(), targets.end());
                                      for (const backend::CallEdgeRow& edge : into_patched)
                                        if (asked.contains(edge.target)) out->push_back(edge);
                                      return in_edge_order(std::move(*out));
                                    });
    if (!calls) return std::unexpected(calls.error());
    if (until.given_up()) return given_up_read();
    snapshot.calls = std::make_shared<const CallGraph>(std::move(*calls));
    snapshot.patchable = PatchableCalls{copies.calls, base, generation};
  }
  files = std::move(copies.files);
  return snapshot;
}

}  // namespace

FollowedCallGraph followed_call_graph_due(McpServerState& state) {
  if (!state.followed_calls_wanted.load()) return FollowedCallGraph::not_due;
  std::shared_lock lock(state.graph_snapshot_lock);
  const std::optional<GraphSnapshot>& kept = state.graph_snapshot;
  if (!kept || !kept->nodes || !kept->key.empty()) return FollowedCallGraph::not_due;
  if (!kept->has_call_graph || !kept->calls) return FollowedCallGraph::missing;
  // Only edges moved since it was built: the run linked calls across
  // files (in one commit), which the list's patches would never bring in.
  return kept->generation != backend::graph_generation() ? FollowedCallGraph::stale : FollowedCallGraph::not_due;
}

FollowedRead refresh_followed_call_graph(McpServerState& state) {
  if (project_switched(state)) return {};
  const std::uint64_t nodes_at = backend::node_generation();
  const std::uint64_t generation = backend::graph_generation();
  std::shared_ptr<const SnapshotNodes> list;
  {
    std::shared_lock lock(state.graph_snapshot_lock);
    const std::optional<GraphSnapshot>& kept = state.graph_snapshot;
    if (!kept || !kept->nodes || !kept->key.empty() || kept->node_generation != nodes_at) return {};
    list = kept->nodes;
  }
  drop_followed_pages(state);
  const UntilTheGateOpens until(&state.startup);
  base::Result<GraphSnapshot> built = base::fail("no graph backend is open");
  std::vector<std::shared_ptr<const KeptCopyReader>> files;
  {
    std::shared_lock backend_lock(state.backend_lock);
    if (!state.backend) return {};
    built = read_call_graph(*state.backend, list, generation, files, until);
  }
  if (!built) {
    spdlog::info("followed call graph not read: {}", built.error().one_line());
    return {};
  }
  built->node_generation = nodes_at;
  for (const auto& file : files) file->drop_resident_pages();
  std::optional<GraphSnapshot> replaced;
  {
    std::unique_lock write(state.graph_snapshot_lock);
    if (backend::node_generation() != nodes_at || backend::graph_generation() != generation) return {};
    // A read of the node list put another in place meanwhile: this graph
    // does not answer for it.
    if (!state.graph_snapshot || !state.graph_snapshot->key.empty() || state.graph_snapshot->nodes != list) return {};
    replaced = std::exchange(state.graph_snapshot, std::move(*built));
    // The list's own mapping stays; the call graph's is added (one read
    // after the linking at most replaces it, so little is held twice).
    for (auto& file : files) state.followed_copy_files.push_back(std::move(file));
  }
  replaced.reset();
  base::give_back_freed_memory();
  return {.done = true};
}

FollowedRead refresh_partial_graph_copies(McpServerState& state, const FilesSinceWholeRead* since) {
  if (project_switched(state)) return {};
  const std::uint64_t nodes_at = backend::node_generation();
  const std::uint64_t generation = backend::graph_generation();
  bool with_calls = false;
  std::optional<PatchBase> patch_base;
  {
    std::shared_lock lock(state.graph_snapshot_lock);
    const std::optional<GraphSnapshot>& kept = state.graph_snapshot;
    if (!kept || !kept->nodes || !kept->key.empty() || kept->node_generation != nodes_at) return {};
    with_calls = kept->has_call_graph && kept->calls != nullptr;
    if (since) patch_base = patch_base_of(*kept, since->list.lock());
    // A call graph is patched only from one built whole over the base.
    if (patch_base && with_calls && !patch_base->calls) patch_base.reset();
  }
  // What calls read of the copy in use is let go before the new one is
  // built.
  drop_followed_pages(state);
  const UntilTheGateOpens until(&state.startup);
  base::Result<GraphSnapshot> built = base::fail("no graph backend is open");
  std::vector<std::shared_ptr<const KeptCopyReader>> files;
  {
    std::shared_lock backend_lock(state.backend_lock);
    if (!state.backend) return {};
    const backend::Backend& graph = *state.backend;
    built = patch_base ? read_patch(graph, *patch_base, *since, with_calls, generation, until)
                       : read_whole(graph, with_calls, generation, files, until);
  }
  if (!built) return {};
  built->node_generation = nodes_at;
  FollowedRead done{.done = true};
  if (!patch_base) done.whole_list = built->nodes;
  // The call graph's build read every node: those pages go too.
  for (const auto& file : files) file->drop_resident_pages();
  // The old copies are freed after the lock is let go: on a large graph
  // that takes seconds, which calls would wait for.
  std::optional<GraphSnapshot> replaced;
  std::vector<std::shared_ptr<const KeptCopyReader>> replaced_files;
  {
    std::unique_lock write(state.graph_snapshot_lock);
    // The run ended (or a switch came) meanwhile: the copies are read again
    // from the whole graph anyway.
    if (backend::node_generation() != nodes_at || backend::graph_generation() != generation) return {};
    // (A call that built a call graph from the older node list meanwhile
    // may put it back; the next read follows the written files again.)
    if (!state.graph_snapshot || !state.graph_snapshot->key.empty()) return {};
    replaced = std::exchange(state.graph_snapshot, std::move(*built));
    // A patch reads through the mapped list it was patched from.
    if (!patch_base) replaced_files = std::exchange(state.followed_copy_files, std::move(files));
  }
  // Freed here, the old copies' pages stay with this thread's arena, which
  // the index run's threads never reuse: counted on top of the run's own
  // peak (its linking) unless handed back. A call may still hold them, and
  // then the trim finds less to return, never anything wrong.
  replaced.reset();
  replaced_files.clear();
  base::give_back_freed_memory();
  return done;
}

std::optional<std::string> read_first_followed_list(McpServerState& state) {
  // Two first calls at once read one list.
  static std::mutex first_read;
  std::lock_guard one_read(first_read);
  auto held = [&] {
    std::shared_lock lock(state.graph_snapshot_lock);
    return state.graph_snapshot && state.graph_snapshot->nodes && state.graph_snapshot->key.empty();
  };
  if (held()) return std::nullopt;
  // A call waits for this read: it goes on to its end.
  const UntilTheGateOpens until(nullptr);
  const std::uint64_t nodes_at = backend::node_generation();
  const std::uint64_t generation = backend::graph_generation();
  base::Result<GraphSnapshot> built = base::fail("Graph backend is not open");
  std::vector<std::shared_ptr<const KeptCopyReader>> files;
  {
    std::shared_lock backend_lock(state.backend_lock);
    if (state.backend) built = read_whole(*state.backend, /*with_calls=*/false, generation, files, until);
  }
  if (!built) return built.error().message();
  built->node_generation = nodes_at;
  for (const auto& file : files) file->drop_resident_pages();
  std::optional<GraphSnapshot> replaced;
  std::vector<std::shared_ptr<const KeptCopyReader>> replaced_files;
  {
    std::unique_lock write(state.graph_snapshot_lock);
    // A project switch meanwhile holds its own project's copies.
    if (project_switched(state)) return std::nullopt;
    replaced = std::exchange(state.graph_snapshot, std::move(*built));
    replaced_files = std::exchange(state.followed_copy_files, std::move(files));
  }
  replaced.reset();
  replaced_files.clear();
  base::give_back_freed_memory();
  return std::nullopt;
}

void remove_stale_follow_copies(const fs::path& kept_copy) {
  remove_files_of_ended_processes(kept_copy.parent_path(), follow_prefix(kept_copy));
}

void follow_partial_graph(std::shared_ptr<McpServerState> state,
                          std::shared_ptr<const indexing::IndexProgress> progress) {
  state->following_partial_graph.store(true);
  std::thread([state = std::move(state), progress = std::move(progress)] {
    try {
      using Clock = StartupGate::Clock;
      std::uint64_t followed = 0;
      // The last list read whole, and how many files were counted when
      // that read began.
      std::weak_ptr<const SnapshotNodes> whole_list;
      std::uint64_t whole_at = 0;
      Clock::time_point next_read = Clock::now();
      bool linking_seen = false;
      // The graph generation a stale call graph was last read again at.
      std::uint64_t stale_read_at = 0;
      while (!state->startup.wait_until(Clock::now() + kPartialGraphFollowPause)) {
        // Counted files are committed: a read from now on holds them.
        const indexing::IndexProgress::Reading reading = progress->read();
        // A search reads every name of the list: those pages go again
        // at each turn, whether a read follows or not.
        drop_followed_pages(*state);
        // A callers or callees call asked for the call graph, or the
        // linking moved the edges under it: read at the next turn even
        // with no file written since.
        const FollowedCallGraph calls = followed_call_graph_due(*state);
        // While the run links, no list is read: a patch built beside the
        // linking's growing memory took the server past 4 GB on the Linux
        // tree (5.1 GB with navigation calls); the files written after the
        // last patch show once the index is done.
        using Phase = indexing::IndexProgress::Phase;
        const bool files_due = reading.written > followed && reading.phase != Phase::Linking;
        // A stale graph waits for the files written since: a whole read
        // brings a new one with the list, and the turn after reads it alone.
        const bool calls_due = calls == FollowedCallGraph::missing || (calls == FollowedCallGraph::stale && !files_due);
        if (!files_due && !calls_due) continue;
        const bool linking_began = !linking_seen && (reading.phase == Phase::Linking || reading.phase == Phase::Done);
        // The linking just moved the edges: the call graph is read again at
        // once too (once per move), so that the calls it linked show
        // before the run's last passes end.
        const bool edges_moved = calls_due && calls == FollowedCallGraph::stale &&
                                 stale_read_at != backend::graph_generation();
        if (Clock::now() < next_read && !linking_began && !edges_moved) continue;
        if (edges_moved) stale_read_at = backend::graph_generation();
        linking_seen = linking_seen || linking_began;
        const auto started = Clock::now();
        FollowedRead read;
        if (calls_due) {
          // The call graph first, over the list as it stands: a whole read
          // of the list with it would hold a second list late in the run,
          // and a patch needs a call graph to patch.
          // Paced like any read, whether it put a graph in place or not.
          (void)refresh_followed_call_graph(*state);
          next_read = Clock::now() + std::max<Clock::duration>(kPartialGraphFollowPause, 2 * (Clock::now() - started));
          continue;
        }
        if (reads_by_patch(reading) && !whole_list.expired()) {
          const std::vector<std::string> files = progress->written_after(whole_at);
          // Given up once the run links (see NoListIsReadWhileTheRunLinks'
          // reason): the files it would add show once the index is done.
          const FilesSinceWholeRead since{whole_list, {files.begin(), files.end()},
                                          [&progress] { return progress->read().phase != Phase::Linking; }};
          read = refresh_partial_graph_copies(*state, &since);
        } else {
          read = refresh_partial_graph_copies(*state);
        }
        if (!read) continue;
        if (!read.whole_list.expired()) {
          whole_list = read.whole_list;
          whole_at = reading.written;
        }
        followed = reading.written;
        next_read = Clock::now() + std::max<Clock::duration>(kPartialGraphFollowPause, 2 * (Clock::now() - started));
      }
    } catch (const std::exception& fault) {
      base::eprint("Warning: following the start-up index stopped: {}\n", fault.what());
    }
    // The list's mapping stays as long as the list is in use; once a
    // whole read replaces it, nothing keeps it (nor its file's space).
    std::optional<GraphSnapshot> followed_copies;
    {
      std::unique_lock lock(state->graph_snapshot_lock);
      state->followed_copy_files.clear();
      // Copies of the graph before the run's end answer no call once the
      // gate is open, and the copies read whole next replace them: let go
      // of now, with their pages, so that their heap part (the last patch's
      // nodes and call graph, up to a gigabyte on the Linux tree) is not
      // counted under that read, the server's largest after the index.
      std::optional<GraphSnapshot>& kept = state->graph_snapshot;
      if (kept && kept->key.empty() && kept->node_generation != backend::node_generation())
        followed_copies = std::exchange(kept, std::nullopt);
    }
    if (followed_copies) {
      followed_copies.reset();
      base::give_back_freed_memory();
    }
    // Only now: the hand-over's whole read waits for this (see
    // wait_for_follower_end).
    state->following_partial_graph.store(false);
    state->following_partial_graph.notify_all();
  }).detach();
}

void wait_for_follower_end(McpServerState& state) { state.following_partial_graph.wait(true); }

}  // namespace mcp
