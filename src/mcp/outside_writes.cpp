// Following another process's writes of the graph; see outside_writes.h.
#include "mcp/outside_writes.h"

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <shared_mutex>
#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "backend/backend.h"
#include "backend/graph_generation.h"
#include "backend/graph_write_record.h"
#include "index/structure_cache.h"
#include "mcp/server_state.h"

namespace mcp {
namespace {

struct Seen {
  std::optional<std::string> graph_stamp;
  std::string structure_file;
  std::shared_ptr<const backend::GraphWriteRecord> record;
};

// Which file is at `path` now: the writer replaces it through a rename, so
// a new write is a new inode even within one clock tick.
std::string file_identity(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return "";
  return fmt::format("{}:{}:{}.{}", status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
}

// None while another project is switched to: its graph is not the one the
// stamp would be read from, and the switch rebuilds the copies itself.
// The record as it is in its file; read again only when the file was
// replaced since the last look (every tool call looks).
std::shared_ptr<const backend::GraphWriteRecord> current_record(OutsideWrites& writes,
                                                                const std::filesystem::path& path) {
  const std::string identity = file_identity(path);
  {
    std::lock_guard lock(writes.mutex);
    if (identity == writes.record_file) return writes.record_read;
  }
  std::shared_ptr<const backend::GraphWriteRecord> read;
  if (auto record = backend::read_graph_write_record(path); !record)
    spdlog::debug("record of the watcher's writes not read: {}", record.error().one_line());
  else if (*record)
    read = std::make_shared<const backend::GraphWriteRecord>(std::move(**record));
  std::lock_guard lock(writes.mutex);
  // A file replaced between the stat and the read is read again next time.
  if (file_identity(path) == identity) {
    writes.record_file = identity;
    writes.record_read = read;
  }
  return read;
}

std::optional<Seen> look(McpServerState& state, OutsideWrites& writes) {
  {
    std::shared_lock project(state.switched_project_lock);
    if (state.switched_project) return std::nullopt;
  }
  Seen seen;
  {
    std::shared_lock lock(state.backend_lock);
    if (!state.backend) return std::nullopt;
    auto stamp = state.backend->graph_stamp();
    if (stamp && *stamp) seen.graph_stamp = std::move(**stamp);
    // Read after the stamp: a record written meanwhile is newer than the
    // stamp and does not match it, which is read as "cannot tell".
    if (seen.graph_stamp)
      if (auto path = backend::graph_write_record_path(*state.backend)) seen.record = current_record(writes, *path);
  }
  seen.structure_file = file_identity(indexing::structure_file_path(state.root));
  return seen;
}

// The watcher records a write just after committing it, from a thread of
// its own: a look that falls in between (often, while one file's write is
// several commits) waits that long for the record rather than letting go
// of every copy. Past the wait the write is one nobody recorded.
constexpr auto kRecordWait = std::chrono::milliseconds(250);
constexpr auto kRecordPoll = std::chrono::milliseconds(3);
// Measured on 2,749 C files, one save's record came 6-47 ms after the look,
// with at most one more commit in between. A store still committing at
// every poll is in a burst (a branch switch): its record may never catch up
// within the wait, so the copies are let go of at once.
constexpr int kBurstCommits = 3;

bool record_behind(const Seen& seen, const std::optional<std::string>& last_stamp) {
  return seen.graph_stamp && seen.graph_stamp != last_stamp && seen.record && !seen.record->writer.empty() &&
         seen.record->stamp != *seen.graph_stamp;
}

// Why the record cannot tell what moved, for the log.
std::string_view why_whole(const Seen& seen, bool moves_listed) {
  if (!seen.record) return "no record of the watcher's writes";
  if (seen.record->stamp != seen.graph_stamp) return "the store was written after the watcher's record";
  if (moves_listed) return "the store moved with no write recorded";
  return "the record is of another watcher or no longer holds every write since the last look";
}

}  // namespace

void follow_outside_writes(McpServerState& state) {
  auto writes = std::make_shared<OutsideWrites>();
  if (auto seen = look(state, *writes)) {
    writes->graph_stamp = std::move(seen->graph_stamp);
    writes->structure_file = std::move(seen->structure_file);
    if (seen->record) {
      writes->record_writer = seen->record->writer;
      writes->record_generation = seen->record->generation;
    }
  }
  state.outside_writes = std::move(writes);
}

void catch_up_with_outside_writes(McpServerState& state) {
  const std::shared_ptr<OutsideWrites> writes = state.outside_writes;
  if (!writes) return;
  auto seen = look(state, *writes);
  if (!seen) return;
  std::optional<std::string> last_stamp;
  {
    std::lock_guard lock(writes->mutex);
    last_stamp = writes->graph_stamp;
  }
  int commits_meanwhile = 0;
  for (auto waited = std::chrono::milliseconds(0); waited < kRecordWait && commits_meanwhile < kBurstCommits &&
                                                   record_behind(*seen, last_stamp);
       waited += kRecordPoll) {
    std::this_thread::sleep_for(kRecordPoll);
    const std::optional<std::string> before = seen->graph_stamp;
    seen = look(state, *writes);
    if (!seen) return;
    if (seen->graph_stamp != before) ++commits_meanwhile;
  }
  bool structure_moved = false;
  {
    std::lock_guard lock(writes->mutex);
    const bool stamp_moved = seen->graph_stamp && seen->graph_stamp != writes->graph_stamp;
    const bool record_moved = seen->record && (seen->record->writer != writes->record_writer ||
                                               seen->record->generation != writes->record_generation);
    structure_moved = seen->structure_file != writes->structure_file;
    // The record explains the store as it is now only when its stamp is
    // the store's: a write it does not list (one not yet recorded, or
    // another process's) leaves the copies unable to tell what moved.
    std::optional<std::vector<backend::GenerationMove>> moves;
    if ((stamp_moved || record_moved) && seen->record && seen->record->stamp == seen->graph_stamp)
      moves = backend::moves_after(*seen->record, writes->record_writer, writes->record_generation);
    // A store that moved with no move listed was written by something that
    // has not said what (yet): as a record that cannot tell.
    const bool moves_listed = moves.has_value();
    if (moves && moves->empty() && stamp_moved) moves.reset();
    const std::string_view whole_because = moves ? "" : why_whole(*seen, moves_listed);
    if (seen->graph_stamp) writes->graph_stamp = std::move(seen->graph_stamp);
    writes->structure_file = std::move(seen->structure_file);
    if (seen->record) {
      writes->record_writer = seen->record->writer;
      writes->record_generation = seen->record->generation;
    }
    // Made under the lock, so that two calls arriving together repeat each
    // move once and in the writer's order.
    if (moves) {
      std::size_t files = 0;
      for (const backend::GenerationMove& move : *moves) {
        backend::repeat_generation_move(move);
        if (move.files) files += move.files->size();
      }
      if (!moves->empty()) {
        ++writes->followed_by_file;
        spdlog::info("outside writes followed file by file: {} moves of the graph, {} files", moves->size(), files);
      }
    } else if (stamp_moved || record_moved) {
      backend::bump_graph_generation();
      ++writes->followed_whole;
      spdlog::info("outside writes followed whole: {}", whole_because);
    }
  }
  if (structure_moved && state.structure_cache)
    if (auto reloaded = state.structure_cache->reload_structure(); !reloaded)
      spdlog::warn("structure cache not read again: {}", reloaded.error().one_line());
}

}  // namespace mcp
