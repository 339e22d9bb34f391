// The watch loop's idle task; see idle_work.h.
#include "index/watch/idle_work.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "backend/graph_location.h"
#include "base/output.h"
#include "index/directory_scan.h"
#include "index/index_state.h"
#include "index/watch/embedding_queue.h"
#include "store/datalog_store.h"

namespace watcher {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The squad command's QUIET_INDEX switch comes with the index run; the
// watcher never sets it, so it reads as off here.
bool quiet_index() { return false; }

bool is_lock_error(std::string message) {
  std::transform(message.begin(), message.end(), message.begin(), [](unsigned char c) { return std::tolower(c); });
  return message.find("locked") != std::string::npos || message.find("busy") != std::string::npos;
}

long long whole_seconds(Clock::duration duration) {
  return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

// The embedded store links calls itself from its pending list; the graph
// service's resolution comes with the index run.
base::Result<std::size_t> resolve_cross_file_calls(const backend::Backend& backend) {
  if (auto* store = backend.embedded_store()) return store->resolve_calls();
  return std::size_t{0};
}

void write_snapshot(const IdleInputs& inputs) {
  indexing::ScanResult scan = indexing::scan_tree(inputs.root, indexing::WalkOptions{.patterns = inputs.patterns});
  std::vector<fs::path> files;
  files.reserve(scan.walked.size());
  for (const auto& walked : scan.walked) files.push_back(walked.disk_path);
  auto counts = inputs.backend.counts();
  if (!counts) return;
  fs::path state_file = indexing::index_state_file_path(backend::graph_db_path(inputs.root), inputs.root);
  indexing::save_index_state_for_files(state_file, inputs.root, files, counts->nodes, counts->edges);
  base::eprint("Index state snapshot: {} files, {} nodes, {} edges\n", files.size(), counts->nodes, counts->edges);
}

}  // namespace

std::string delay_text(std::chrono::milliseconds delay) {
  if (delay.count() % 1000 == 0) return fmt::format("{}s", delay.count() / 1000);
  return fmt::format("{}ms", delay.count());
}

bool wait_for_idle_queue(const EventQueue& events, StopSignal& stop, const IdleTiming& timing) {
  Clock::time_point start = Clock::now();
  unsigned quiet = 0;
  for (;;) {
    if (!stop.sleep_for(timing.check_period)) return false;
    if (events.empty()) {
      if (++quiet >= timing.quiet_checks) break;
    } else {
      quiet = 0;
    }
    if (Clock::now() - start >= timing.wait_limit) {
      base::eprint("Cross-file resolver: {} events still queued after {}s — resolving anyway, edges may be incomplete\n",
                   events.size(), whole_seconds(timing.wait_limit));
      break;
    }
  }
  base::eprint("Resolving cross-file CALLS edges (queue idle for {}s, total wait {}s)...\n", quiet,
               whole_seconds(Clock::now() - start));
  return true;
}

std::optional<std::size_t> resolve_with_retries(const std::function<base::Result<std::size_t>()>& resolve,
                                                const ResolverLines& lines, StopSignal& stop,
                                                const IdleTiming& timing) {
  for (unsigned attempt = 1;; ++attempt) {
    auto resolved = resolve();
    if (resolved) {
      if (!quiet_index()) base::eprint(fmt::runtime(lines.success), *resolved);
      return *resolved;
    }
    std::string message = resolved.error().message();
    if (!is_lock_error(message) || attempt > timing.max_retries) {
      base::eprint(fmt::runtime(lines.failure), message);
      return std::nullopt;
    }
    std::chrono::milliseconds delay = timing.first_retry_delay * (1LL << (attempt - 1));
    base::eprint(fmt::runtime(lines.retry), attempt, delay_text(delay));
    if (!stop.sleep_for(delay)) return std::nullopt;
  }
}

void idle_work(IdleInputs inputs, StopSignal& stop) {
  if (!wait_for_idle_queue(inputs.events, stop, inputs.timing)) return;

  resolve_with_retries([&] { return resolve_cross_file_calls(inputs.backend); },
                       {.retry = "Cross-file resolver: db locked (attempt {}), retrying in {}\n",
                        .failure = "Cross-file call resolution failed: {}\n",
                        .success = "Cross-file call resolution: {} edges created\n"},
                       stop, inputs.timing);
  if (stop.stop_requested()) return;
  if (auto* store = inputs.backend.embedded_store()) {
    resolve_with_retries([&] { return store->resolve_inheritance(); },
                         {.retry = "Inheritance resolver: db locked (attempt {}), retrying in {}\n",
                          .failure = "Cross-file inheritance resolution failed: {}\n",
                          .success = "Cross-file inheritance resolution: {} edges created\n"},
                         stop, inputs.timing);
  } else if (!quiet_index()) {
    base::eprint("Cross-file inheritance resolution: {} edges created\n", 0);
  }
  if (stop.stop_requested()) return;

  write_snapshot(inputs);
  run_embedding_queue(inputs.root, inputs.backend, stop);
}

}  // namespace watcher
