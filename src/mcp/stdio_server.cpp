// The stdio server's start-up, serving and shutdown; see stdio_server.h.
#include "mcp/stdio_server.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "backend/backend.h"
#include "backend/graph_location.h"
#include "backend/graph_write_record.h"
#include "base/canonical_path.h"
#include "base/freed_memory.h"
#include "base/start_trace.h"
#include "base/thread_priority.h"
#include "base/stop_signals.h"
#include "index/auto_index.h"
#include "index/index_state.h"
#include "index/watch/early_take_in.h"
#include "index/watch/watch_loop.h"
#include "base/atomic_file.h"
#include "base/output.h"
#include "base/panic.h"
#include "base/project_cache.h"
#include "base/state_files.h"
#include "base/text.h"
#include "datalog/scans_pause.h"
#include "datalog/wal_truncation.h"
#include "mcp/graph_tables.h"
#include "mcp/kept_copies.h"
#include "mcp/kept_copy_file.h"
#include "mcp/idle_watchdog.h"
#include "mcp/notifications.h"
#include "mcp/outside_writes.h"
#include "mcp/partial_graph_follower.h"
#include "mcp/process_checks.h"
#include "mcp/protocol_methods.h"
#include "mcp/server_settings.h"
#include "mcp/server_state.h"
#include "mcp/session.h"
#include "mcp/session_start_event.h"
#include "mcp/startup_failure.h"
#include "snapshot/writer_lock.h"
#include "workspace/file_lock.h"
#include "workspace/process_signals.h"
#include "workspace/project_files.h"

namespace mcp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string utc_rfc3339_now() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  return fmt::format("{}.{:06}Z", stamp, micros);
}

// `.cvn/mcp.log` can hold panic texts (paths, source snippets): the user's
// only, and opened like every file under `.cvn` (no link followed).
constexpr std::string_view kLogName = "mcp.log";

void set_close_on_exec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// Signals reach the serving loop through a pipe, so that neither the
// handlers nor the signal mask of child processes are involved.
int signal_pipe[2] = {-1, -1};
std::atomic<int> last_signal{0};

void on_signal(int number) {
  last_signal.store(number);
  char byte = static_cast<char>(number);
  (void)!::write(signal_pipe[1], &byte, 1);
}

bool install_signal_listeners() {
  if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

void unblock_stop_signals() {
  const sigset_t stop = base::stop_signal_set();
  ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
}

enum class ShutdownReason { ReaderEnded, OutputClosed, Sigterm, Sigint, ParentDied };

// True when the reader of our standard output has gone: a pipe whose other
// end is closed reports an error to poll even before anything is written
// (a file or a terminal never does).
bool output_reader_gone() {
  pollfd out{1, 0, 0};
  return ::poll(&out, 1, 0) > 0 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

// A client that closed our output (its end of the pipe) while keeping its
// end of our input open can never read an answer again: the server ends as
// it does at the end of input, instead of serving nobody for ever.
ShutdownReason wait_for_shutdown(Session& session, bool listen_to_signals) {
  auto parent = read_parent_pid();
  const bool watch_parent = parent && *parent != 1;
  auto next_parent_check = std::chrono::steady_clock::now() + 2s;
  for (;;) {
    if (session.input_ended()) return ShutdownReason::ReaderEnded;
    if (session.output_ended() || output_reader_gone()) return ShutdownReason::OutputClosed;
    if (listen_to_signals) {
      pollfd wait{signal_pipe[0], POLLIN, 0};
      if (::poll(&wait, 1, 50) > 0) {
        char byte;
        while (::read(signal_pipe[0], &byte, 1) > 0) {
        }
        int number = last_signal.load();
        if (number == SIGTERM) return ShutdownReason::Sigterm;
        if (number == SIGINT) return ShutdownReason::Sigint;
      }
    } else {
      session.wait_input_end(50ms);
    }
    if (watch_parent && std::chrono::steady_clock::now() >= next_parent_check) {
      next_parent_check += 2s;
      if (read_parent_pid() == 1) return ShutdownReason::ParentDied;
    }
  }
}

void install_mcp_panic_hook(const fs::path& root) {
  (void)base::take_panic_hook();
  base::set_panic_hook([root](const base::PanicInfo& info) {
    std::string panic = info.message.empty() ? "panic" : info.message;
    if (!info.file.empty()) panic += fmt::format(" at {}:{}", info.file, info.line);
    std::string line =
        fmt::format("{} [panic pid={}] {}\n", utc_rfc3339_now(), ::getpid(), base::escape_controls(panic));
    (void)base::append_state_file(root, kLogName, line);
    (void)!::write(2, line.data(), line.size());
  });
}

}  // namespace

fs::path resolve_root(const fs::path& root) { return base::canonical_or_same(root); }

std::string graph_host_from_env(const ProjectSettings& config) {
  if (auto host = env_text("FALKORDB_HOST")) return *host;
  if (auto host = env_text("REDIS_HOST")) return *host;
  return config.redis_host;
}

std::uint16_t graph_port_from_env(const ProjectSettings& config) {
  auto chosen = env_text("FALKORDB_PORT");
  if (!chosen) chosen = env_text("REDIS_PORT");
  if (!chosen) return config.redis_port;
  auto value = parse_unsigned_setting(*chosen);
  if (!value || *value > 65535) return config.redis_port;
  return static_cast<std::uint16_t>(*value);
}

std::optional<pid_t> previous_instance(const fs::path& root) {
  auto content = base::read_state_file(root, "cvn.pid");
  if (!content) return std::nullopt;
  auto pid = parse_pid(base::trim(*content));
  if (!pid || *pid == ::getpid() || ::kill(*pid, 0) != 0 || is_ancestor_process(*pid)) return std::nullopt;
  // A recycled id may name any process of the user: signal only a cvn MCP
  // server of this very project.
  if (!process_is_project_mcp_client(*pid, root)) return std::nullopt;
  // Only an older session is a previous one. Two servers started together
  // each read the other's id; without this both would stop the other.
  auto theirs = session_start(*pid, root);
  auto ours = session_start(::getpid(), root);
  if (theirs && ours && !(*theirs < *ours)) return std::nullopt;
  return pid;
}

void stop_previous_instance(pid_t previous, const fs::path& root) {
  base::eprint("Killing previous MCP instance (pid {})\n", previous);
  // It finishes what it serves (its client then reads the end of its
  // stream); past the grace it is killed between two writes, never in one.
  ::kill(previous, SIGTERM);
  if (workspace::wait_until_gone(previous, 2s)) return;
  {
    auto between_writes = workspace::FileLock::acquire_state(root, workspace::kWriterLockName);
    // A launcher still ending its own server: the server goes (no write
    // is in progress while the lock is held), and the launcher, which sees
    // that, ends by itself with status 0 instead of by the signal.
    const std::vector<pid_t> servers = project_mcp_children(previous, root);
    if (servers.empty()) {
      ::kill(previous, SIGKILL);
    } else {
      for (pid_t server : servers) ::kill(server, SIGKILL);
    }
  }
  if (workspace::wait_until_gone(previous, 5s)) return;
  (void)workspace::terminate_between_writes(previous, root, 0ms);
}

// A worktree started from a base checkout (CVN_GRAPH_SCOPE names the base)
// starts from a snapshot of the base's graph, so only its own changes need
// indexing.
void seed_from_graph_scope(const fs::path& root) {
  const char* scope_text = std::getenv("CVN_GRAPH_SCOPE");
  if (scope_text == nullptr || *scope_text == '\0' || !base::is_valid_utf8(scope_text)) return;
  const fs::path scope = resolve_root(scope_text);
  if (scope.lexically_normal() == root.lexically_normal()) return;
  auto seeded = backend::seed_worktree_graph(scope, root);
  if (!seeded)
    base::eprint("Shared graph: seed skipped ({}); doing a normal index\n", seeded.error().message());
  else if (*seeded)
    base::eprint("Shared graph: seeded this worktree from base at {} (indexing only diffs)\n", scope.string());
}

// Handles of their own for the start-up index run and the watcher. The
// embedded store is shared by every handle of the process, so both borrow
// the server's; the graph service gets a connection each. They are opened
// before serving starts, so a graph service that cannot be reached still
// ends the start-up.
struct BackgroundHandles {
  std::optional<backend::Backend> index_connection;
  std::shared_ptr<const backend::Backend> watch_handle;
};

base::Result<BackgroundHandles> connect_background_handles(const std::string& backend_name,
                                                           const std::shared_ptr<backend::Backend>& server_backend,
                                                           const backend::WatchConfig& config) {
  BackgroundHandles handles;
  handles.watch_handle = server_backend;
  if (!server_backend->is_graph_service()) return handles;
  auto for_index = backend::Backend::connect(backend_name, config.root, config);
  if (!for_index) return std::unexpected(for_index.error());
  handles.index_connection.emplace(std::move(*for_index));
  auto for_watch = backend::Backend::connect(backend_name, config.root, config);
  if (!for_watch) return std::unexpected(for_watch.error());
  handles.watch_handle = std::make_shared<const backend::Backend>(std::move(*for_watch));
  return handles;
}

// Brings the graph up to date. A failed run is reported and serving goes on
// with the graph as it is.
// A restart's changes (`changes` given) are handed to the watcher instead
// of rewritten here: each file is then taken in as an edit is, its graph
// visible as soon as it is written and served meanwhile, rather than after
// the rewrite of every changed file and their linking across the tree
// (tens of seconds on a large tree) before the watcher even started.
std::optional<std::string> startup_index(const backend::Backend& backend, const backend::WatchConfig& config,
                                         indexing::IndexProgress& progress, watcher::ChangesAtStart* changes,
                                         const backend::BesideChangeCheck* beside) {
  indexing::ChangeSet handed;
  auto indexed = backend::auto_index(backend, config, &progress, changes != nullptr ? &handed : nullptr, beside);
  if (changes != nullptr && (!handed.added.empty() || !handed.modified.empty() || !handed.deleted.empty())) {
    std::vector<std::string> changed = std::move(handed.added);
    changed.insert(changed.end(), handed.modified.begin(), handed.modified.end());
    changes->hand_over(std::move(changed), std::move(handed.deleted));
  }
  if (!indexed) {
    base::eprint("Warning: Auto-index failed: {}. Check that the project path is correct and retry.\n",
                 indexed.error().message());
    return indexed.error().message();
  }
  if (*indexed > 0) base::eprint("Indexed/updated {} files\n", *indexed);
  return std::nullopt;
}

// The watch loop runs for the rest of the process beside the server; the
// process ends by _Exit, so the loop is never stopped, only left.
void start_background_watcher(std::shared_ptr<const backend::Backend> handle,
                              std::shared_ptr<indexing::StructureCache> cache, const backend::WatchConfig& config,
                              std::shared_ptr<watcher::ChangesAtStart> changes,
                              std::shared_ptr<watcher::EarlyWatch> early_watch) {
  auto loop = watcher::WatchLoop::start(watcher::WatchInputs{.config = config,
                                                             .backend = std::move(handle),
                                                             .cache = std::move(cache),
                                                             .changes_at_start = changes,
                                                             .early_watch = std::move(early_watch)});
  if (!loop) {
    base::eprint("Warning: file watcher not started: {}\n", loop.error().message());
    if (changes) changes->abandon();
    return;
  }
  static std::unique_ptr<watcher::WatchLoop> background;
  background = std::move(*loop);
  base::eprint("Background file watcher active — graph updates live\n");
}

// The start-up's slow work, run on a thread of its own beside serving so
// the protocol answers at once: the index run (unless no-watch), then the
// structure cache; that opens the state's gate (the graph is complete),
// after which the watcher starts (its first look at every file needs no
// caller to wait). Calls meanwhile answer as startup_gate.h says. On a
// stored graph the run only looks for changes: the files it finds changed
// go to the watcher, which takes them in first, while calls are answered
// (saying which of the files they name are still being re-indexed).
// The process may end while it runs (end of input, a signal): the run is
// then cut off as a kill would cut it: the store stays openable, and since
// the index state is written last, the next start indexes again whatever
// this run did not record.
// The nice value of a large tree's start-up work that no call waits for.
// Within the process's share of a busy machine (with autogroup, a session
// gets one share, however many threads it runs) a thread at nice 19 weighs
// a sixty-eighth of a call's, so the calls get almost all of it, and the
// work takes the rest once they are answered.
constexpr int kGivesWay = 19;

void start_startup_work(std::shared_ptr<McpServerState> state, BackgroundHandles handles, bool no_watch,
                        backend::WatchConfig config, bool stored_graph) {
  auto progress = std::make_shared<indexing::IndexProgress>();
  // The state's size tells a large tree before the early watch and the
  // walk have run: a first call then answers from the stored graph at once.
  std::uint64_t files_last_seen = 0;
  if (stored_graph && !no_watch) {
    const fs::path root = fs::absolute(config.root).lexically_normal();
    files_last_seen =
        indexing::estimated_state_files(indexing::index_state_file_path(backend::graph_file_path(root), root));
  }
  state->startup.close(progress, stored_graph, files_last_seen);
  const bool large_tree = files_last_seen >= StartupGate::kFilesOutlastingTheWait;
  // Calls answer from the part of an empty graph already written: their
  // copies follow what the run writes.
  if (!stored_graph && !no_watch) follow_partial_graph(state, progress);
  std::thread([state, handles = std::move(handles), no_watch, config = std::move(config), progress, stored_graph,
               large_tree]() mutable {
    // A stored graph is served while its tree is checked: what is written
    // from now on is noticed at once and handed to the watcher, rather than
    // found by its first pass seconds after it starts.
    std::shared_ptr<watcher::EarlyWatch> early_watch;
    if (stored_graph && !no_watch) {
      std::optional<start_trace::Step> watch_step(std::in_place, "early watch started");
      // A large tree's watch (a walk adding every folder, then its reader
      // until the loop's own watch is up) gives way to the first calls too.
      auto start_watch = [&] { return watcher::EarlyWatch::start(config.root, config.ignore_patterns); };
      auto watching = large_tree ? base::run_at_lower_priority(start_watch, kGivesWay) : start_watch();
      watch_step.reset();
      if (watching)
        early_watch = std::move(*watching);
      else
        spdlog::warn("files written during the start-up are left to the watcher's first pass: {}",
                     watching.error().one_line());
    }
    // Whatever happens here, the waiting tool calls must be let through.
    try {
      const backend::Backend& index_backend = handles.index_connection ? *handles.index_connection : *state->backend;
      // A file written while the check reads the tree is taken in then,
      // not after the check and the watcher's start (seconds on a large
      // tree, half a minute on a cold page cache).
      std::unique_ptr<watcher::EarlyTakeIn> taking_in;
      const backend::BesideChangeCheck beside{
          .begin =
              [&] {
                if (!early_watch) return;
                const fs::path root = fs::absolute(config.root).lexically_normal();
                taking_in = watcher::EarlyTakeIn::start(
                    {.backend = index_backend,
                     .cache = state->structure_cache,
                     .state_file = indexing::index_state_file_path(backend::graph_file_path(root), root)});
                if (taking_in)
                  early_watch->forward([taker = taking_in.get()](std::optional<watcher::FileEvent> event) {
                    return taker->take(std::move(event));
                  });
              },
          .end = [&]() -> std::vector<std::string> {
            if (!taking_in) return {};
            early_watch->stop_forwarding();
            return taking_in->finish();
          }};
      // Only a stored graph's changes are handed over: a first index has
      // nothing to serve meanwhile that would be more right.
      std::optional<start_trace::Step> indexing(std::in_place, "start-up index run (the change check)");
      auto check = [&] {
        return startup_index(index_backend, config, *progress, stored_graph ? state->changes_at_start.get() : nullptr,
                             stored_graph && early_watch ? &beside : nullptr);
      };
      // No call waits for a large tree's check (see StartupGate): its walk
      // and its digests of every file (seconds of every core) give way to
      // the calls answered meanwhile, on a thread whose lowered priority
      // ends with it.
      if (!no_watch)
        if (auto failure = large_tree ? base::run_at_lower_priority(check, kGivesWay) : check())
          state->startup.note_index_failure(std::move(*failure));
      indexing.reset();
      // The index run's parse results and write batches are freed, but the
      // allocator keeps their pages (GBs on a large tree) unless asked: the
      // copies the navigation tools build next would come on top of them.
      base::give_back_freed_memory();
      // A call may have loaded the cache before the index run rewrote it.
      if (auto loaded = state->structure_cache->reload_structure(); !loaded)
        base::eprint("Warning: Failed to initialize cache: {}\n", loaded.error().message());
      else
        base::eprint("Structure cache ready\n");
    } catch (const std::exception& fault) {
      base::eprint("Warning: start-up indexing stopped: {}\n", fault.what());
    }
    state->startup.open();
    start_trace::mark("start-up gate open");
    try {
      if (!no_watch)
        start_background_watcher(std::move(handles.watch_handle), state->structure_cache, config,
                                 state->changes_at_start, std::move(early_watch));
    } catch (const std::exception& fault) {
      base::eprint("Warning: file watcher not started: {}\n", fault.what());
      state->changes_at_start->abandon();
    }
  }).detach();
}

// What the navigation tools keep of the graph is built beside the start-up
// work when the graph has nodes already (a restart, where the index run
// mostly finds nothing to change), so the first tool call finds it built
// rather than reading the whole graph itself. A run that changed the graph
// moved its generation: the build is made again once the start-up work is
// done, which costs nothing when nothing moved. An empty graph is read
// only after its first index, which needs the memory for itself.
constexpr std::chrono::minutes kKeptCopyRefreshPeriod{10};

// A temporary sibling of the kept copy file, or a scratch copy of the
// start-up index's follower, that a killed server left behind is removed
// first: nothing else would ever remove it.
void remove_stale_copy_temps(McpServerState& state) {
  std::optional<fs::path> path;
  {
    std::shared_lock lock(state.backend_lock);
    if (state.backend) path = kept_copy_path(*state.backend);
  }
  if (!path) return;
  remove_stale_kept_copy_temps(*path);
  remove_stale_follow_copies(*path);
}

// Ends the hand-over to the whole graph however the read ahead ends, so
// that calls never go on waiting for copies nobody builds.
class HandOverEnd {
 public:
  explicit HandOverEnd(StartupGate& gate) : gate_(gate) {}
  ~HandOverEnd() { gate_.end_hand_over(); }
  HandOverEnd(const HandOverEnd&) = delete;
  HandOverEnd& operator=(const HandOverEnd&) = delete;

 private:
  StartupGate& gate_;
};

// Copies that come from the store wait for what the start-up writes to it:
// built beside the take-in of a branch switch, they were read once while
// its files were written, patched with them, and read whole again with
// the call graph once the files' calls were linked, two whole node lists
// beside the take-in's own memory (7 GB at its peak on the Linux tree,
// against under 4 GB read once). Meanwhile calls answer as while the
// copies are read: from the store's rows of the names they ask for, or
// saying that the graph is still loading. The wait ends once the change
// detection found nothing to take in, or once what it found is taken in
// and linked; a watcher that never starts gives the files up, which ends
// it too. Bounded all the same, so that a take-in that never ends cannot
// keep the copies from ever being built.
constexpr std::chrono::hours kLongestTakeInWait{1};

void wait_for_start_up_writes(McpServerState& state) {
  const auto deadline = std::chrono::steady_clock::now() + kLongestTakeInWait;
  // A large tree's check takes seconds (minutes on a cold, busy machine):
  // a call waiting for copies that cannot come meanwhile only answers
  // later, with what it would answer at once.
  struct HeldBehind {
    CopiesBuild& build;
    explicit HeldBehind(CopiesBuild& held, bool large) : build(held) { build.hold_behind_start_up(large); }
    ~HeldBehind() { build.hold_behind_start_up(false); }
  } held(state.copies_build, state.startup.known_to_outlast_a_call());
  if (!state.startup.wait_until(deadline)) return;
  const watcher::ChangesAtStart::Reading reading = state.changes_at_start->reading();
  if (reading.left == 0 && !reading.linking) return;
  spdlog::info("copies of the graph wait for the {} files changed while no server ran to be taken in and linked",
               reading.total);
  const bool done = state.changes_at_start->wait_until_linked(deadline);
  spdlog::info("copies of the graph read from the store {}",
               done ? "now that the files changed while no server ran are taken in and linked"
                    : "beside the take-in of the files changed while no server ran, which outlasted the wait");
}

void start_graph_warmup(std::shared_ptr<McpServerState> state, bool graph_has_nodes) {
  // The listing tables of a large graph are built again beside the calls
  // after writes, not on a listing call's path.
  start_tables_refresher(state);
  // Marked before the thread starts, so that no first call misses it.
  if (graph_has_nodes) state->copies_build.begin();
  state->startup.expect_hand_over();
  std::thread([state = std::move(state), graph_has_nodes] {
    const HandOverEnd hand_over_end(state->startup);
    // Every read here is the build's own.
    const BuildsCopies building_here;
    try {
      remove_stale_copy_temps(*state);
      // Each build leaves its scratch (hash tables, grown and moved arrays)
      // freed; its pages go back to the system rather than stay counted.
      if (graph_has_nodes) {
        bool built_from_store = false;
        {
          const CopiesBuildEnd building(state->copies_build);
          if (copies_come_from_store(*state)) wait_for_start_up_writes(*state);
          // The store's scans for the copies pause while a call answers
          // from its own reads (see copies_build.h).
          const datalog::ScanPause give_way = [&] { state->copies_build.give_way(); };
          const datalog::ScansPause pausing(&give_way);
          const start_trace::Step warming("copies warmed before the gate opens");
          built_from_store = warm_graph_copies(*state) == WarmedFrom::Store;
        }
        if (built_from_store) base::give_back_freed_memory();
      }
      while (!state->startup.wait_until(StartupGate::Clock::now() + std::chrono::hours(1))) {
      }
      {
        // Marked from the gate's opening, fresh index or not: files the
        // watcher writes meanwhile (an edit burst, a branch switch) leave
        // the list read too far behind to patch, and a call that read the
        // whole list then held a second one beside the build's, or beside
        // the follower's copies (see load_snapshot_nodes).
        state->copies_build.begin();
        const CopiesBuildEnd building(state->copies_build);
        // The start-up index's follower may be in a read of its own as the
        // gate opens, and holds copies of the graph as the run left it: the
        // whole read comes after both are let go of, not beside them.
        wait_for_follower_end(*state);
        if (warm_graph_copies(*state, [&] { state->startup.end_hand_over(); }) == WarmedFrom::Store)
          base::give_back_freed_memory();
      }
      state->startup.end_hand_over();
      // Copies that calls rebuilt after edits are written for the next
      // server once they have stood for a while, at most once a period.
      // Meanwhile copies that a call found beyond patching are read whole
      // here, so that no call waits for that read.
      auto next_refresh = std::chrono::steady_clock::now() + kKeptCopyRefreshPeriod;
      for (;;) {
        if (state->whole_copies_wanted.wait_until(next_refresh)) {
          // A build too: the calls that asked for it read no list of their own beside it.
          state->copies_build.begin();
          const CopiesBuildEnd building(state->copies_build);
          if (!load_snapshot_nodes(*state)) (void)load_graph_snapshot(*state);
          (void)rebase_patched_copies(*state);
          continue;
        }
        (void)refresh_kept_copy_file(*state);
        next_refresh = std::chrono::steady_clock::now() + kKeptCopyRefreshPeriod;
      }
    } catch (const std::exception& fault) {
      base::eprint("Warning: reading the graph ahead of the first call stopped: {}\n", fault.what());
    }
  }).detach();
}

namespace {

// The start-up lines with the graph's counts, from a thread of their own.
void say_graph_counts(std::shared_ptr<const backend::Backend> backend, bool no_watch) {
  std::thread([backend = std::move(backend), no_watch] {
    auto counts = backend->counts();
    if (!counts) {
      base::eprint("Warning: counting the graph's nodes and edges failed: {}\n", counts.error().one_line());
      return;
    }
    base::eprint("Graph loaded: {} nodes, {} edges - checking for changes...\n", counts->nodes, counts->edges);
    if (no_watch)
      base::eprint("--no-watch: skipping startup auto-index (graph: {} nodes, {} edges)\n", counts->nodes,
                   counts->edges);
  }).detach();
}

}  // namespace

base::Result<PreparedServer> prepare_server(const StdioServerOptions& options, const ServerPlugins& plugins) {
  const fs::path root = resolve_root(options.project_root);
  std::error_code chdir_error;
  fs::current_path(root, chdir_error);
  if (chdir_error) base::eprint("Warning: could not chdir to project root {}: {}\n", root.string(), chdir_error.message());
  // An edit batch a kill cut short is rolled back before anything is served
  // (taking the writer lock does it).
  if (fs::exists(base::state_folder(root) / "unfinished")) (void)snapshot::WriterLock::acquire(root);

  ProjectSettings config;
  if (plugins.load_project) {
    auto loaded = plugins.load_project(root);
    if (!loaded) return std::unexpected(loaded.error());
    config = std::move(*loaded);
  }

  // A command-line choice wins over the environment, "none" included: an
  // unset variable would mean smart.
  if (options.compression) ::setenv("CV_COMPRESS", options.compression->c_str(), 1);
  const std::string host = graph_host_from_env(config);
  const std::uint16_t port = graph_port_from_env(config);

  const bool shared = config.backend == "falkor";
  base::eprint("Backend: {}\n", shared ? "shared" : "local");
  if (shared)
    base::eprint("Graph: {}\nEndpoint: {}:{}\n", config.graph_name, host, port);
  else
    base::eprint("Local store: {}\n", backend::graph_db_path(root).string());
  if (options.compression && *options.compression != "none") base::eprint("Compression: {}\n", *options.compression);
  base::eprint("Project root: {}\n", root.string());

  seed_from_graph_scope(root);
  const backend::WatchConfig watch_config{root, host, config.graph_name, config.exclude_paths,
                                          options.flush_interval_ms, port};
  start_trace::mark("opening the graph");
  auto opened = backend::Backend::connect(config.backend, root, watch_config);
  if (!opened) return std::unexpected(opened.error());
  start_trace::mark("graph opened");
  // Whether the graph holds nodes decides how calls are served at start;
  // counting them walks whole indexes (seconds on a large graph whose pages
  // are not in memory yet), so the counts are said once read beside the
  // serving.
  auto has_nodes = opened->has_nodes();
  if (!has_nodes) return std::unexpected(has_nodes.error());
  if (!*has_nodes && !options.no_watch) base::eprint("Graph is empty - auto-indexing project...\n");
  auto server_backend = std::make_shared<backend::Backend>(std::move(*opened));
  if (*has_nodes) say_graph_counts(server_backend, options.no_watch);
  BackgroundHandles handles;
  if (!options.no_watch) {
    auto connected = connect_background_handles(config.backend, server_backend, watch_config);
    if (!connected) return std::unexpected(connected.error());
    handles = std::move(*connected);
  } else if (!*has_nodes) {
    base::eprint("--no-watch: skipping startup auto-index (graph: 0 nodes, 0 edges)\n");
  }

  std::shared_ptr<McpServerState> state = server_state_new(root);
  for (const auto& step : plugins.state_steps) step(*state);
  state->backend = std::move(server_backend);
  state->left_unindexed.store(options.no_watch && !*has_nodes);
  // Another process (`cvn watch`) may write the graph under this server.
  if (options.no_watch) follow_outside_writes(*state);
  // A --no-watch server beside this one follows its writes file by file
  // from this record, as it follows `cvn watch`'s; without it every save
  // here made that server read the whole graph again. Made before the
  // start-up index run, whose writes are moves too.
  if (!options.no_watch) state->write_recorder = backend::GraphWriteRecorder::start(state->backend);
  // One structure cache for the watcher and the tools that list files.
  state->structure_cache = std::make_shared<indexing::StructureCache>(root, config.exclude_paths);
  state->backend_settings = std::make_shared<ServerBackendSettings>(
      ServerBackendSettings{root, host, config.graph_name, config.exclude_paths, options.flush_interval_ms, port});
  start_startup_work(state, std::move(handles), options.no_watch, watch_config, *has_nodes);
  start_graph_warmup(state, *has_nodes);
  start_trace::mark("server prepared");
  return PreparedServer{root, std::move(state)};
}

namespace {

// A server that cannot start still owes its client an answer: each request
// is answered with the error until the input ends (or a stop signal), and
// the start-up's error is then the command's.
base::Status serve_startup_failure(const base::Error& error, bool listening) {
  ::signal(SIGPIPE, SIG_IGN);
  StartupFailure failure(error);
  base::eprint("{}\n", failure.text());
  Session session(0, 1, failure);
  session.start();
  (void)wait_for_shutdown(session, listening);
  session.drain(std::chrono::steady_clock::now() + 2s);
  session.finish_writer(2s);
  return std::unexpected(error);
}

}  // namespace

base::Status run_stdio_server(const StdioServerOptions& options, ServerPlugins plugins) {
  // Listening from the first moment: a stop that arrives during the
  // start-up (a new instance replacing this one, its supervisor ending)
  // waits for the serving loop below instead of ending the process by the
  // signal.
  const bool listening = install_signal_listeners();
  // `cvn mcp` starts with the stop signals blocked, so one sent before the
  // listeners were in place is pending, not fatal: it reaches them now.
  unblock_stop_signals();
  auto prepared = prepare_server(options, plugins);
  if (!prepared) return serve_startup_failure(prepared.error(), listening);
  const fs::path root = prepared->root;
  std::shared_ptr<McpServerState> state = prepared->state;

  // Preparation of stdio serving.
  const fs::path pid_file = base::state_folder(root) / "cvn.pid";
  std::error_code ignored;
  if (!::isatty(2)) {
    // A log that cannot be used (a link planted in the repository, say)
    // is said on the standard error the server keeps instead.
    auto log_fd = base::open_state_file(root, kLogName, O_WRONLY | O_APPEND | O_CREAT);
    if (log_fd) {
      ::dup2(*log_fd, 2);
      ::close(*log_fd);
    } else {
      base::eprint("Warning: not logging to {}: {}\n", (base::state_folder(root) / kLogName).string(),
                   log_fd.error().one_line());
    }
  }
  install_mcp_panic_hook(root);
  send_session_start_event("");
  set_close_on_exec(0);
  set_close_on_exec(1);
  spdlog::info("MCP Server starting (pid: {})", ::getpid());
  (void)base::append_state_file(root, kLogName, fmt::format("{} [start pid={}]\n", utc_rfc3339_now(), ::getpid()));

  const std::optional<pid_t> previous = previous_instance(root);
  // Through a temporary sibling, so a reader (the launcher, the next
  // start) never sees the file empty. Written before the previous instance
  // is stopped, so whoever watches it end (its supervisor) finds this
  // server named there and knows it was replaced, not crashed.
  (void)base::write_state_file(root, "cvn.pid", std::to_string(::getpid()));
  if (previous) stop_previous_instance(*previous, root);

  ProtocolMethods methods(*state, ProtocolServices{*plugins.catalogue, *plugins.tools, plugins.hooks,
                                                   plugins.api_declarations});
  Session session(0, 1, methods);
  const std::uint64_t idle_timeout = idle_timeout_from_env();
  if (idle_timeout != 0) start_idle_watchdog(idle_timeout, pid_file, session.activity());
  start_forwarders(session.channel_handle());
  ::signal(SIGPIPE, SIG_IGN);
  session.start();

  // Serving.
  if (!listening) base::eprint("Warning: signal handler registration failed — falling back to stdin-only shutdown\n");
  switch (wait_for_shutdown(session, listening)) {
    case ShutdownReason::ReaderEnded: break;
    case ShutdownReason::OutputClosed: base::eprint("The client closed the server's output \u2014 exiting\n"); break;
    case ShutdownReason::Sigterm: base::eprint("SIGTERM received\n"); break;
    case ShutdownReason::Sigint: base::eprint("SIGINT received\n"); break;
    case ShutdownReason::ParentDied: base::eprint("Parent died (orphaned to init) — exiting\n"); break;
  }

  // A kept copy file being written beside the serving stops and takes its
  // temporary file with it: the process ends without finishing it.
  (void)KeptCopyWrites::of_process().close(std::chrono::steady_clock::now() + 10s);
  // Shutdown: a second signal from here on changes nothing. Calls in
  // flight are answered (during the start-up index within seconds, from
  // what is written); the index run then ends with the process at once.
  session.drain(std::chrono::steady_clock::now() + 130s);
  // A build or test may run longer than the drain; its children must not
  // outlive the server.
  RequestContext::stop_all_children();
  // Only our own name: a newer server that replaced this one has written
  // its own there, and whoever reads the file next (the supervisor of a
  // server it killed, the daemon's idle watchdog) must still find it.
  if (workspace::read_state_pid_file(root, "cvn.pid") == ::getpid() &&
      base::state_path(root, "cvn.pid", base::StateAccess::Read))
    fs::remove(pid_file, ignored);
  stop_forwarders();
  session.finish_writer(2s);
  // The process ends by _Exit, which runs no destructor: the record goes
  // here, or a reader would wait for moves of a writer that is gone.
  state->write_recorder.reset();
  // The process leaves without closing the store: its WAL is emptied here,
  // or the next start reads all of it again before its first answer.
  if (auto emptied = datalog::empty_wal_on_leaving(backend::graph_file_path(root).string(), 2s); !emptied)
    base::eprint("The store's WAL was left as it is: {}\n", emptied.error().one_line());
  spdlog::info("MCP Server shutting down (pid: {})", ::getpid());
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace mcp
