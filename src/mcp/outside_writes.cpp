// Following another process's writes of the graph; see outside_writes.h.
#include "mcp/outside_writes.h"

#include <sys/stat.h>

#include <memory>
#include <shared_mutex>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "backend/backend.h"
#include "backend/graph_generation.h"
#include "index/structure_cache.h"
#include "mcp/server_state.h"

namespace mcp {
namespace {

struct Seen {
  std::optional<std::string> graph_stamp;
  std::string structure_file;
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
std::optional<Seen> look(McpServerState& state) {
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
  }
  seen.structure_file = file_identity(indexing::structure_file_path(state.root));
  return seen;
}

}  // namespace

void follow_outside_writes(McpServerState& state) {
  auto writes = std::make_shared<OutsideWrites>();
  if (auto seen = look(state)) {
    writes->graph_stamp = std::move(seen->graph_stamp);
    writes->structure_file = std::move(seen->structure_file);
  }
  state.outside_writes = std::move(writes);
}

void catch_up_with_outside_writes(McpServerState& state) {
  const std::shared_ptr<OutsideWrites> writes = state.outside_writes;
  if (!writes) return;
  auto seen = look(state);
  if (!seen) return;
  bool graph_moved = false;
  bool structure_moved = false;
  {
    std::lock_guard lock(writes->mutex);
    graph_moved = seen->graph_stamp && seen->graph_stamp != writes->graph_stamp;
    structure_moved = seen->structure_file != writes->structure_file;
    if (seen->graph_stamp) writes->graph_stamp = std::move(seen->graph_stamp);
    writes->structure_file = std::move(seen->structure_file);
  }
  // Which files moved is not known here: every copy is rebuilt whole.
  if (graph_moved) backend::bump_graph_generation();
  if (structure_moved && state.structure_cache)
    if (auto reloaded = state.structure_cache->reload_structure(); !reloaded)
      spdlog::warn("structure cache not read again: {}", reloaded.error().one_line());
}

}  // namespace mcp
