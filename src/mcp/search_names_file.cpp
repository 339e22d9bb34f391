// The file of search names; see search_names_file.h.
#include "mcp/search_names_file.h"

#include <mutex>
#include <shared_mutex>
#include <string>

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include "backend/backend.h"
#include "mcp/kept_copy_file.h"
#include "mcp/server_state.h"

namespace mcp {
namespace {

// Which file is at `path` now: a file written anew (through a rename) is
// another file, even for the same stamp.
std::string file_identity(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return "";
  return fmt::format("{}:{}:{}.{}", status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
}

// The names last loaded, with the file and stamp they were loaded for.
struct LoadedNames {
  std::mutex mutex;
  std::filesystem::path path;
  std::string stamp;
  std::shared_ptr<const SearchNames> names;
  std::shared_ptr<const KeptCopyReader> reader;  // its mapping's pages are let go of
  // The file at `path` was refused for `stamp` (damaged): not read again
  // at every search, and written anew by the next save.
  bool refused = false;
  std::string refused_file;  // file_identity of the refused file
};

LoadedNames& loaded_names() {
  static LoadedNames loaded;
  return loaded;
}

}  // namespace

std::optional<std::filesystem::path> search_names_path(const backend::Backend& graph) {
  auto file = graph.graph_file();
  if (!file) return std::nullopt;
  return file->parent_path() / "navigation.names";
}

bool search_names_file_matches(const std::filesystem::path& path, std::string_view stamp) {
  {
    LoadedNames& loaded = loaded_names();
    std::lock_guard lock(loaded.mutex);
    if (loaded.refused && loaded.path == path && loaded.stamp == stamp && loaded.refused_file == file_identity(path))
      return false;
  }
  auto reader = KeptCopyReader::open(path, stamp);
  return reader && *reader;
}

base::Status write_search_names_file(const std::filesystem::path& path, const SnapshotNodes& nodes,
                                     std::string_view stamp) {
  remove_stale_kept_copy_temps(path);
  const std::shared_ptr<const SearchNames> names = SearchNames::build(nodes);
  KeptCopyWriter writer;
  names->save(writer);
  return writer.write(path, stamp);
}

std::shared_ptr<const SearchNames> current_search_names(McpServerState& state) {
  std::filesystem::path path;
  std::string stamp;
  {
    std::shared_lock project(state.switched_project_lock);
    if (state.switched_project) return nullptr;
  }
  {
    std::shared_lock lock(state.backend_lock);
    if (!state.backend || state.backend->is_graph_service()) return nullptr;
    auto at = search_names_path(*state.backend);
    if (!at) return nullptr;
    auto now = state.backend->graph_stamp();
    if (!now || !*now || (*now)->empty()) return nullptr;
    path = std::move(*at);
    stamp = std::move(**now);
  }
  LoadedNames& loaded = loaded_names();
  std::lock_guard lock(loaded.mutex);
  if (loaded.path == path && loaded.stamp == stamp) {
    if (loaded.names) return loaded.names;
    if (loaded.refused && loaded.refused_file == file_identity(path)) return nullptr;
  }
  loaded.names = nullptr;
  loaded.reader = nullptr;
  loaded.refused = false;
  const std::string identity = file_identity(path);
  auto refuse = [&](const base::Error& error) -> std::shared_ptr<const SearchNames> {
    spdlog::warn("search names not read: {}", error.one_line());
    loaded.path = path;
    loaded.stamp = stamp;
    loaded.refused = true;
    loaded.refused_file = identity;
    return nullptr;
  };
  auto reader = KeptCopyReader::open(path, stamp);
  if (!reader) return refuse(reader.error());
  if (!*reader) return nullptr;
  auto names = SearchNames::load(**reader);
  if (!names) return refuse(names.error());
  loaded.path = std::move(path);
  loaded.stamp = std::move(stamp);
  loaded.names = std::move(*names);
  loaded.reader = std::move(*reader);
  return loaded.names;
}

void let_go_of_search_names(bool forget) {
  LoadedNames& loaded = loaded_names();
  std::lock_guard lock(loaded.mutex);
  if (!loaded.names) return;
  if (forget) {
    loaded.names = nullptr;
    loaded.reader = nullptr;
    loaded.path.clear();
    loaded.stamp.clear();
    loaded.refused = false;
    return;
  }
  loaded.reader->drop_resident_pages();
}

}  // namespace mcp
