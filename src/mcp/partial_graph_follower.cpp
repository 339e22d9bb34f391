// Following the start-up index with the tools' copies; see
// partial_graph_follower.h.
#include "mcp/partial_graph_follower.h"

#include <algorithm>
#include <exception>
#include <malloc.h>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "backend/backend.h"
#include "backend/graph_generation.h"
#include "base/output.h"
#include "mcp/graph_snapshot.h"
#include "mcp/server_state.h"

namespace mcp {
namespace {

bool project_switched(McpServerState& state) {
  std::shared_lock lock(state.switched_project_lock);
  return state.switched_project.has_value();
}

}  // namespace

bool refresh_partial_graph_copies(McpServerState& state) {
  if (project_switched(state)) return false;
  const std::uint64_t nodes_at = backend::node_generation();
  const std::uint64_t generation = backend::graph_generation();
  bool with_calls = false;
  {
    std::shared_lock lock(state.graph_snapshot_lock);
    const std::optional<GraphSnapshot>& kept = state.graph_snapshot;
    if (!kept || !kept->nodes || !kept->key.empty() || kept->node_generation != nodes_at) return false;
    with_calls = kept->has_call_graph && kept->calls != nullptr;
  }
  base::Result<GraphSnapshot> built = base::fail("no graph backend is open");
  {
    std::shared_lock backend_lock(state.backend_lock);
    if (!state.backend) return false;
    const backend::Backend& graph = *state.backend;
    auto nodes = SnapshotNodes::build_from([&](const auto& visit) { return graph.scan_all_nodes(visit); });
    if (!nodes) return false;
    // The name lookups are otherwise made by the first call after the swap,
    // which would wait seconds for them on a large graph.
    (*nodes)->prepare_lookups();
    if (with_calls) {
      built = build_call_graph(std::move(*nodes), [&](const auto& visit) { return graph.scan_call_edges(visit); },
                               "", generation);
    } else {
      GraphSnapshot snapshot;
      snapshot.generation = generation;
      snapshot.nodes = std::move(*nodes);
      snapshot.has_call_graph = false;
      built = std::move(snapshot);
    }
  }
  if (!built) return false;
  built->node_generation = nodes_at;
  // The old copies are freed after the lock is let go: on a large graph
  // that takes seconds, which calls would wait for.
  std::optional<GraphSnapshot> replaced;
  {
    std::unique_lock write(state.graph_snapshot_lock);
    // The run ended (or a switch came) meanwhile: the copies are read again
    // from the whole graph anyway.
    if (backend::node_generation() != nodes_at || backend::graph_generation() != generation) return false;
    // (A call that built a call graph from the older node list meanwhile
    // may put it back; the next read follows the written files again.)
    if (!state.graph_snapshot || !state.graph_snapshot->key.empty()) return false;
    replaced = std::exchange(state.graph_snapshot, std::move(*built));
  }
  // Freed here, the old copies' pages stay with this thread's arena, which
  // the index run's threads never reuse: counted on top of the run's own
  // peak (its linking) unless handed back. A call may still hold them, and
  // then the trim finds less to return, never anything wrong.
  replaced.reset();
  ::malloc_trim(0);
  return true;
}

void follow_partial_graph(std::shared_ptr<McpServerState> state,
                          std::shared_ptr<const indexing::IndexProgress> progress) {
  state->following_partial_graph.store(true);
  std::thread([state = std::move(state), progress = std::move(progress)] {
    try {
      using Clock = StartupGate::Clock;
      std::uint64_t followed = 0;
      Clock::duration pause = kPartialGraphFollowPause;
      while (!state->startup.wait_until(Clock::now() + pause)) {
        // Counted files are committed: a read from now on holds them.
        const std::uint64_t written = progress->read().written;
        if (written <= followed) continue;
        const auto started = Clock::now();
        if (!refresh_partial_graph_copies(*state)) continue;
        followed = written;
        pause = std::max<Clock::duration>(kPartialGraphFollowPause, 2 * (Clock::now() - started));
      }
    } catch (const std::exception& fault) {
      base::eprint("Warning: following the start-up index stopped: {}\n", fault.what());
    }
    state->following_partial_graph.store(false);
  }).detach();
}

}  // namespace mcp
