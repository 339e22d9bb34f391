// `McpServerState`: the one shared record of a running MCP server, built
// once by `server_state_new` and shared by every request task, tool
// handler and background task until the process ends.
//
// Members that change are atomics or sit behind their own mutex; those
// mutexes are held only for one copy or append, never two at a time.
// The three graph locks are always taken in the order switched project,
// snapshot, backend, each released before the next only where the snapshot
// rebuild says so; a project switch holds all three, in that order, so no
// call sees the new backend with the old snapshot or read-only flag.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "index/watch/changes_at_start.h"
#include "mcp/agenda.h"
#include "mcp/copies_build.h"
#include "mcp/dead_game_tool.h"
#include "mcp/graph_snapshot.h"
#include "mcp/graph_tables.h"
#include "mcp/last_listing_answers.h"
#include "mcp/server_settings.h"
#include "mcp/server_slot.h"
#include "mcp/slices_read_ahead.h"
#include "mcp/startup_gate.h"
#include "mcp/session_accounts.h"
#include "mcp/tool_call_log.h"
#include "mcp/wake_signal.h"
#include "memory/session_memory.h"

namespace backend {
class GraphWriteRecorder;
}

namespace indexing {
class StructureCache;
}

namespace mcp {

class KeptCopyReader;
struct OutsideWrites;

// The daemon's four shared cells (who sets and clears each: the daemon
// idle monitor and the request tasks of daemon connections).
struct QuiesceState {
  std::atomic<bool> quiesced{false};
  std::atomic<std::uint64_t> last_activity_secs{0};  // 0 = none yet
  std::atomic<std::uint64_t> in_flight{0};
  std::mutex pending_mutex;
  std::set<std::string> pending_paths;
};

// What is needed to open another backend handle or rerun indexing.
struct ServerBackendSettings {
  std::filesystem::path root;
  std::string host;
  std::string graph_name;
  std::vector<std::string> excluded_paths;
  std::uint64_t flush_interval_ms = 0;
  std::uint16_t port = 0;
};

// A value written once; later writes are ignored. Thread-safe.
template <typename T>
class SetOnce {
 public:
  bool set(T value) {
    std::lock_guard lock(mutex_);
    if (value_) return false;
    value_ = std::move(value);
    return true;
  }
  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

using EventSender = std::function<void(nlohmann::json)>;

struct McpServerState {
  std::filesystem::path root;
  std::string session_id;
  CompressionSettings compression;
  MemoryServiceSettings memory;
  // The project's cloud knowledge base: read from `.cvn/kb_id` at start,
  // set at most once later by the memory tools, under `kb_id_mutex`.
  std::mutex kb_id_mutex;
  std::optional<std::string> kb_id;
  // Serialises the local memory actions of this server (the file and graph
  // steps; model requests run before it is taken).
  std::mutex memory_lock;
  // The short names of each client connection's last memory listing: 1,
  // 2, … and 0 for the last entry shown, each to a memory id. Kept per
  // connection: with one table, an agent's "delete #2" removed the entry
  // that another agent's later listing called #2.
  std::mutex memory_aliases_mutex;
  std::map<std::uint64_t, std::map<std::uint64_t, std::string>> memory_aliases;
  // Per client connection: each session's reasoning graph, opened on its
  // first use. It is what one agent touched and noted: on a daemon, one
  // graph for all showed an agent the others' notes and trails as its own.
  std::mutex session_graph_mutex;
  std::map<std::uint64_t, session_memory::SessionMemory> session_graphs;
  // Per client connection: each agent's own trail, so one agent's call is
  // never linked as the step after another's.
  std::mutex last_entity_mutex;
  std::map<std::uint64_t, std::string> last_entities;
  std::atomic<std::uint64_t> capture_count{0};

  std::shared_ptr<QuiesceState> quiesce = std::make_shared<QuiesceState>();
  SetOnce<std::string> client_label;

  // Each client connection's tokens, calls and call log (session_accounts.h).
  SessionAccounts sessions;
  // The client connections a daemon serves now (a stdio server counts
  // none): their agents share its graph, so one may not switch it away.
  std::atomic<std::size_t> daemon_connections{0};

  std::uint64_t max_output_chars = 32000;
  std::uint64_t session_token_warn = 8000;
  std::uint64_t session_token_block = 15000;

  std::mutex event_sender_mutex;
  std::optional<EventSender> event_sender;  // registered by the remote console agent

  std::shared_ptr<const ServerBackendSettings> backend_settings;

  // The server's graph handle: absent until the start-up opens it. Tools
  // take the shared side for their queries.
  std::shared_mutex backend_lock;
  std::shared_ptr<backend::Backend> backend;
  // Started with --no-watch on an empty graph: nothing in this server will
  // index it. Cleared once the graph is seen to hold nodes (another
  // process indexed the project).
  std::atomic<bool> left_unindexed{false};
  // Set once before serving in a server that leaves the watching to
  // another process (outside_writes.h); null in one that indexes itself.
  std::shared_ptr<OutsideWrites> outside_writes;
  // Set once before serving in a server that indexes its project: the
  // record of its writes that a --no-watch server beside it reads to bring
  // in the files written alone. Null otherwise; reset at shutdown.
  std::shared_ptr<backend::GraphWriteRecorder> write_recorder;
  // The graph name `code_switch_project` switched to; absent at start.
  std::shared_mutex switched_project_lock;
  std::optional<std::string> switched_project;
  std::shared_mutex graph_snapshot_lock;
  std::optional<GraphSnapshot> graph_snapshot;
  // Held while the snapshot's call graph is built (not the lock above, so
  // symbol lookups go on meanwhile), so callers wait for one build.
  std::mutex call_graph_build_mutex;
  // Set while that build reads every CALLS edge (tens of seconds on a
  // large tree): the callers and callees of a name answer from the store's
  // slice of it meanwhile instead of waiting for the build.
  std::atomic<bool> building_whole_call_graph{false};
  // Set while any build or patch of it holds that lock (a patch after a
  // burst's writes takes seconds): the same calls answer from the store
  // meanwhile too.
  std::atomic<bool> call_graph_build_under_way{false};
  // Raised by a call that found the kept node list or call graph beyond
  // patching (a write the journal could not name, more files written than
  // a patch carries): the server's background thread reads them whole,
  // beside the calls, which answer from the store by name until they are
  // in place.
  WakeSignal whole_copies_wanted;
  // The listing tools' tables of the whole graph, kept beside the
  // snapshot. Held only to look at them and to put them in place or let
  // go of them, never while waiting for another lock: it comes after the
  // snapshot's lock, so that a whole read of the node list, which holds
  // that lock, always lets go of the tables over the list it replaces.
  std::mutex graph_tables_mutex;
  // Held while the listing tables' rebuild takes its list, reads every
  // edge and places its tables: a whole build of the call graph or of the
  // list waits for that to end rather than read beside them (see
  // WholeCallGraphBuild).
  std::mutex listing_tables_edge_read;
  // Held by a rebuild of the listing tables from its look at the kept
  // ones to the placing of its own (see refresh_graph_tables and
  // load_graph_tables), so that callers wait for one rebuild.
  std::mutex listing_tables_rebuild;
  KeptGraphTables graph_tables;
  // The project's last tables let go of at a whole read of the node list,
  // kept without that list (see GraphTables::without_list) for the next
  // rebuild to patch forward; none once tables are placed again.
  KeptGraphTables graph_tables_without_list;
  // What each listing call last answered from the project's tables, for
  // while those are let go of (see last_listing_answers.h).
  LastListingAnswers last_listing_answers;
  // Told (under that lock) whenever tables are put in place.
  std::condition_variable graph_tables_placed;
  // Raised by a listing call that found the kept tables behind the graph:
  // the server's tables thread builds them again beside the calls (see
  // refresh_graph_tables), which meanwhile answer from the tables as they
  // stand, saying so. `tables_edges_wanted` asks for the edges too.
  WakeSignal tables_wanted;
  std::atomic<bool> tables_edges_wanted{false};
  // Set once that thread runs; without it (a server that serves no
  // watched graph, the tests' states) a call rebuilds the tables itself.
  std::atomic<bool> tables_refresher_runs{false};
  // The node count of the project's last tables put in place, which tells
  // a large graph's tables once they were let go of.
  std::atomic<std::size_t> graph_tables_size_seen{0};
  // How many times the tables were patched from older ones rather than
  // built whole (patch_kept_tables).
  std::atomic<std::uint64_t> graph_tables_patches{0};
  // Whether the project's tables ever held the edges: their rebuilds beside
  // the calls read them again.
  std::atomic<bool> graph_tables_held_edges{false};
  // From how many nodes the tables are built beside the calls rather than
  // on a call's path, and how long a call waits for them before it answers
  // from the tables as they stand.
  std::size_t tables_behind_from_nodes = 250'000;
  std::chrono::milliseconds tables_refresh_wait{2500};
  // Held while the kept copy file is read, so that the read ahead and a
  // first call never both map and check it. Taken before any of the
  // snapshot's or the tables' locks, never while one is held.
  std::mutex kept_copy_mutex;
  // Under way while the read ahead builds the copies of a restarted
  // server's stored graph.
  CopiesBuild copies_build;
  // Name slices read while first calls waited for the start-up index.
  SlicesReadAhead slices_read_ahead;
  // Held for the whole of one project switch, so two switches never
  // interleave their steps.
  std::mutex project_switch_mutex;

  // The start-up project's file inventory, set once by whoever scans it
  // before serving starts; absent (an empty inventory to its readers) until
  // then. The cache locks itself; a project switch never replaces it.
  std::shared_ptr<indexing::StructureCache> structure_cache;
  // Closed while the start-up index, watcher start and structure cache
  // load run beside serving; tool calls wait for it.
  StartupGate startup;
  // The files the start-up found changed while no server ran, which the
  // watcher takes in first: answers that name one not taken in yet say so.
  const std::shared_ptr<watcher::ChangesAtStart> changes_at_start = std::make_shared<watcher::ChangesAtStart>();
  // Set while a thread beside the start-up index of an empty graph keeps
  // the tools' copies following what it writes (partial_graph_follower.h);
  // until the gate opens, those copies answer as they stand.
  std::atomic<bool> following_partial_graph{false};
  // Set by a callers or callees call during that follow: from then on the
  // follower keeps a call graph over its node list too (a call never
  // builds one itself then: over the whole store as written so far, that
  // took longer than the call may).
  std::atomic<bool> followed_calls_wanted{false};
  // The scratch files the followed node list and call graph are used from
  // (none while they live in memory); set with the snapshot, under its
  // lock.
  std::vector<std::shared_ptr<const KeptCopyReader>> followed_copy_files;
  // The agenda of `code_agenda` and the pending reminder, read from
  // `.cvn/agenda.json` when the state is built; absent in bare states.
  std::shared_ptr<SharedAgenda> agenda;
  // The dead-code review of `code_deadgame` and the reminder, read from
  // `.cvn/deadgame.json` when the state is built; absent in bare states.
  std::shared_ptr<SharedDeadGame> dead_code;
  std::atomic<bool> deadgame_scan_notice_shown{false};
  std::atomic<bool> deadgame_notice_shown{false};
  // True while a project switch points the graph at another root than
  // `root`: the read-only flag of the destructive-tool guard.
  std::atomic<bool> root_moved{false};
  // Whether `root` lies inside a git repository: filled by the first git
  // tool call that asks and kept for the server's life; concurrent first
  // callers wait on the mutex for that one git run.
  std::mutex root_is_git_repo_mutex;
  std::optional<bool> root_is_git_repo;

  // The deliberation engine the deliberation tools share, with its lock and
  // its sweep, filled by a start-up step of the layer above
  // (`agent::SharedDeliberationEngine`).
  ServerSlot deliberation;
};

// Builds the state for the root from the environment, printing the
// compression, memory and project-KB lines on standard error. Cannot fail.
std::shared_ptr<McpServerState> server_state_new(const std::filesystem::path& root);

// "{UTC %Y%m%d%H%M%S}-{pid}".
std::string make_session_id();

// The refusal text of write tools while the graph points at another
// project than the server's root; none otherwise.
std::optional<std::string> destructive_tool_guard(const McpServerState& state);

}  // namespace mcp
