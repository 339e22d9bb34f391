// The watcher's event handler: turns each file-system notification into at
// most one event sent to the file workers (event_router.h), and tells the watcher which folders
// to watch at all.
//
// A file passes when the indexing filter accepts its root-relative path
// (no hidden component, no dependency or build folder, no ignore pattern,
// not minified, a known language) and no `.gitignore` of the tree ignores
// it or any folder above it. Folders that a walk would prune (hidden,
// dependency and build folders, plain ignore patterns naming them, ignored
// by a `.gitignore`) are not watched, so their files cannot even produce a
// notification. A `.gitignore` anywhere in the tree, or the project's
// ignore file at its root, that is written, created or removed goes to
// `on_ignore_changed`: the caller reads the rules again and hands them to
// `reload`, so that the graph holds what a clean index of the tree would.
//
// A folder removed or moved out is handed to `on_folder_removed` with its
// stored form, so the caller can remove the files it knew there; so is a
// folder that a new file turned into a build tool's output (build_output.h:
// a Cargo.toml beside target/, a CMakeCache.txt in build/) or that a new
// `.git` file turned into a linked worktree (linked_worktree.h); a kernel
// overflow goes to `on_overflow` (the caller rescans).
//
// Threads: called on the watcher's thread only; read-only state otherwise.
// A failed send (the router is closed) logs a warning and goes on.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "index/gitignore.h"
#include "index/walk_filters.h"
#include "index/watch/event_router.h"
#include "index/watch/file_event.h"
#include "index/watch/inotify_watcher.h"

namespace watcher {

using indexing::IgnorePatterns;

// The event of a file's notification (a file's, not a folder's), a removal
// marked as seen on disk.
FileEvent file_event_of(const FsNotification& notification, std::string key);

class FsEventHandler {
 public:
  FsEventHandler(std::filesystem::path absolute_root, IgnorePatterns patterns, indexing::GitignoreSet gitignores,
                 EventRouter& events, std::function<void(const std::string& folder_key)> on_folder_removed,
                 std::function<void()> on_overflow, std::function<void()> on_ignore_changed = {});

  // New rules, after an ignore file changed.
  void reload(IgnorePatterns patterns, indexing::GitignoreSet gitignores);

  void operator()(const FsNotification& notification) const;
  // True when a folder below the root is to be watched and walked.
  bool watches_folder(const std::filesystem::path& folder) const;
  // A `.gitignore` anywhere, or the project's ignore file at the root:
  // its changes go to `on_ignore_changed`.
  bool is_ignore_file(const std::filesystem::path& path) const;
  // The stored form of a file that passes the filters; nothing otherwise.
  std::optional<std::string> accepted_file(const std::filesystem::path& path, bool is_dir) const;

 private:
  // Root-relative text without "./"; nothing for a path outside the root.
  std::optional<std::string> relative_of(const std::filesystem::path& path) const;
  void drop_folders_made_output(const std::filesystem::path& made) const;

  std::filesystem::path root_;
  // What the tree shows, for telling build output from source.
  indexing::EntryLookup on_disk_;
  IgnorePatterns patterns_;
  indexing::GitignoreSet gitignores_;
  EventRouter& events_;
  std::function<void(const std::string&)> on_folder_removed_;
  std::function<void()> on_overflow_;
  std::function<void()> on_ignore_changed_;
};

}  // namespace watcher
