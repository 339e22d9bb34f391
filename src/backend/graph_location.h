// Where a project's embedded graph lives: a folder per project under a
// per-user cache root, named from the project folder's name and a hash of
// its canonical path, holding graph.datalog and index_state.json. Also the
// one-time move of a graph left at the older place inside the project
// (<root>/.cvn/graph.datalog), and the seeding of a git worktree's graph
// from its base project's graph.
//
// Blocking file operations on the caller's thread; nothing is cached, the
// location is recomputed on every call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "base/project_cache.h"

namespace datalog_store {
class DatalogStore;
}

namespace backend {

// The cache root (base::project_cache_root). Folders made for it are 0700.
std::filesystem::path cache_root();

// The hash that names a project's cache folder (base::project_path_hash).
inline std::uint64_t project_path_hash(std::string_view path) { return base::project_path_hash(path); }

// The project's graph file. Never fails; may create the project folder and
// move a legacy graph into it (warnings go to standard error). For the
// store's openers.
std::filesystem::path graph_db_path(const std::filesystem::path& project_root);

// The same path, with nothing made or moved: for what runs beside a store
// already open (the watcher, the idle work, a server leaving). Such a
// writer finding the folder gone was outlived by its store (the cache
// cleared, the project forgotten) and must not make it again.
std::filesystem::path graph_file_path(const std::filesystem::path& project_root);

// Copies the base project's graph into the worktree's place through the
// engine's backup (a consistent snapshot, safe while the base store is open
// elsewhere). True when it copied, false when the worktree already has a
// graph or the base has none.
// `flushed` false: the copy is not flushed to disk (a graph read once and
// dropped, as the pre-merge gate's).
base::Result<bool> seed_worktree_graph(const std::filesystem::path& base_root,
                                       const std::filesystem::path& worktree_root, bool flushed = true);
// The same from the base's store already open (`base_graph` its file): the
// copy is the state that handle reads, a read snapshot's included.
base::Result<bool> seed_worktree_graph_from(datalog_store::DatalogStore& base_store,
                                            const std::filesystem::path& base_graph,
                                            const std::filesystem::path& worktree_root, bool flushed = true);

}  // namespace backend
