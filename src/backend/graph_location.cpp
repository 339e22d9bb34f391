// See graph_location.h.
#include "backend/graph_location.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "base/canonical_path.h"
#include "base/folders.h"
#include "base/home_folder.h"
#include "base/output.h"
#include "base/project_cache.h"
#include "base/state_files.h"
#include "base/text.h"
#include "store/datalog_store.h"

namespace backend {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view graph_file_name = "graph.datalog";
constexpr std::string_view index_state_file_name = "index_state.json";

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Moves a file, copying when a rename cannot (another file system); the
// system error of the copy when both fail.
std::error_code move_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return {};
  fs::copy_file(from, to, ec);
  if (ec) return ec;
  std::error_code ignored;
  fs::remove(from, ignored);
  return {};
}

// A graph left at <root>/.cvn by an older program: a real file there, not
// a link a repository planted (moved into the cache, the store would be
// opened through it).
bool legacy_graph_exists(const fs::path& project_root) {
  // The tree's own folder, never the cache folder a read-only tree's state
  // is kept in: that is where the graph is moved to.
  auto legacy = base::owned_path(project_root, base::kStateFolderName, graph_file_name, base::StateAccess::Read);
  std::error_code ec;
  return legacy && fs::symlink_status(*legacy, ec).type() == fs::file_type::regular;
}

// Moves a graph left at <root>/.cvn into the project's cache folder.
void migrate_legacy_graph(const fs::path& project_root, const fs::path& cache_dir, const fs::path& target) {
  fs::path legacy_dir = project_root / base::kStateFolderName;
  if (auto made = base::make_folders(cache_dir, base::kPrivateFolderMode); !made) {
    base::eprint("warning: could not create cache dir {}: {}\n", cache_dir.string(), made.error().one_line());
  } else if (auto moved = move_file(legacy_dir / graph_file_name, target)) {
    base::eprint("warning: could not migrate graph from legacy path: {}\n", moved.message());
  } else {
    // A write-ahead log left beside the legacy file holds committed rows
    // the main file does not have yet; it goes along so they are not lost.
    fs::path legacy_wal = legacy_dir / (std::string(graph_file_name) + "-wal");
    if (path_exists(legacy_wal)) (void)move_file(legacy_wal, fs::path(target.native() + "-wal"));
  }
  fs::path legacy_state = legacy_dir / index_state_file_name;
  fs::path state = cache_dir / index_state_file_name;
  std::error_code ec;
  if (fs::symlink_status(legacy_state, ec).type() == fs::file_type::regular && !path_exists(state)) {
    std::error_code ignored;
    fs::rename(legacy_state, state, ignored);
  }
}

// Gives the finished snapshot its final name unless a graph appeared there
// meanwhile (another seeder); false in that case.
base::Result<bool> publish_snapshot(const fs::path& snapshot, const fs::path& target) {
  if (::link(snapshot.c_str(), target.c_str()) == 0) {
    std::error_code ignored;
    fs::remove(snapshot, ignored);
    return true;
  }
  int error = errno;
  std::error_code ec;
  if (error == EEXIST) {
    fs::remove(snapshot, ec);
    return false;
  }
  fs::rename(snapshot, target, ec);  // file systems without hard links
  if (ec) {
    std::error_code ignored;
    fs::remove(snapshot, ignored);
    return base::fail("Datalog backup_db to {} failed: {}", target.string(), ec.message());
  }
  return true;
}

}  // namespace

fs::path cache_root() { return base::project_cache_root(); }
fs::path graph_file_path(const fs::path& project_root) {
  return base::project_cache_folder(project_root) / graph_file_name;
}

fs::path graph_db_path(const fs::path& project_root) {
  fs::path cache_dir = base::project_cache_folder(project_root);
  fs::path target = cache_dir / graph_file_name;
  if (!path_exists(target) && legacy_graph_exists(project_root)) {
    migrate_legacy_graph(project_root, cache_dir, target);
  } else if (!path_exists(cache_dir) && path_exists(project_root)) {
    // A failure shows later, when the store cannot be opened. The graph
    // holds code and notes: its folders are the user's only. A project
    // folder that is gone was removed while a process of it still ran:
    // no cache folder is made for it (its store then fails to open).
    (void)base::make_folders(cache_dir, base::kPrivateFolderMode);
  }
  return target;
}

base::Result<bool> seed_worktree_graph(const fs::path& base_root, const fs::path& worktree_root, bool flushed) {
  if (path_exists(graph_db_path(worktree_root))) return false;
  fs::path source = graph_db_path(base_root);
  if (!path_exists(source)) return false;
  auto base_store = datalog_store::DatalogStore::open(source);
  if (!base_store) return std::unexpected(std::move(base_store.error()));
  return seed_worktree_graph_from(*base_store, source, worktree_root, flushed);
}

base::Result<bool> seed_worktree_graph_from(datalog_store::DatalogStore& base_store, const fs::path& base_graph,
                                            const fs::path& worktree_root, bool flushed) {
  fs::path target = graph_db_path(worktree_root);
  if (path_exists(target)) return false;

  std::error_code ec;
  if (auto made = base::make_folders(target.parent_path(), base::kPrivateFolderMode); !made)
    return std::unexpected(made.error());

  // The snapshot is written beside the target and renamed into place only
  // when complete, so a failed backup never leaves a graph that a later
  // run would take for a finished seed.
  fs::path snapshot = fs::path(fmt::format("{}.seed-{}", target.native(), ::getpid()));
  fs::remove(snapshot, ec);
  if (auto copied = base_store.backup(snapshot, flushed); !copied) {
    std::error_code ignored;
    fs::remove(snapshot, ignored);
    return base::fail("Datalog backup_db to {} failed: {}", target.string(), copied.error().one_line());
  }
  auto published = publish_snapshot(snapshot, target);
  if (!published || !*published) return published;

  fs::path source_state = base_graph.parent_path() / index_state_file_name;
  if (path_exists(source_state)) {
    std::error_code ignored;
    const fs::path target_state = target.parent_path() / index_state_file_name;
    fs::copy_file(source_state, target_state, fs::copy_options::overwrite_existing, ignored);
    // A copy of an older state file keeps its 0644; it is the user's alone.
    if (!ignored) fs::permissions(target_state, base::kStateFileMode, ignored);
  }
  return true;
}

}  // namespace backend
