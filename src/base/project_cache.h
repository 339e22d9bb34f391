// Where a project's own files live outside the project: a folder per
// project under a per-user cache root. Nothing is cached; every call
// computes the place again (the environment decides the root).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace base {

// The cache root: $CVN_CACHE_ROOT/projects (an empty value counts as set),
// else <user cache dir>/cvn/projects, else /tmp/cvn-cache-<uid>/projects
// (a folder of the user's own, never one shared by every user).
std::filesystem::path project_cache_root();

// Makes a relative $CVN_CACHE_ROOT (an empty one too) absolute against the
// working directory the program started in. The MCP server moves into its
// project folder, and the processes it starts inherit the variable; read
// after that, a relative root would put the cache inside the project. Call
// it first thing, before any thread exists (it sets the environment).
void pin_cache_root_to_start_directory();

// The 64-bit hash of a path that names its project folder: SipHash-1-3
// (keys 0) over the path's components (empty ones and "." after a
// separator skipped) followed by a rotating length counter.
std::uint64_t project_path_hash(std::string_view path);

// The project's folder below the cache root: "<folder name>-<8 hex digits
// of the hash of its canonical path>".
std::string project_cache_folder_name(const std::filesystem::path& project_root);
// `project_cache_root() / project_cache_folder_name(project_root)`.
std::filesystem::path project_cache_folder(const std::filesystem::path& project_root);

// True when no file can be made in `folder` (a read-only mount, a checkout
// the user may not write): cvn's own files for a project whose tree is so
// are kept in its cache folder instead, and the tree is never written. A
// folder that is missing is not read-only (the caller reports that).
bool folder_is_read_only(const std::filesystem::path& folder);

// Where cvn keeps its own files for the project at `root`: the folder
// `anchor / folder`, reached through the routines of base/state_files.h
// with these two. That is `.cvn` in the root, or, when it (or without it,
// the root) cannot be written, the project's cache folder; the cache root
// is made (0700) when that is chosen, so writers find their anchor.
struct StateFolderPlace {
  std::filesystem::path anchor;
  std::string folder;
  bool off_tree = false;
};
StateFolderPlace state_folder_place(const std::filesystem::path& root);

}  // namespace base
