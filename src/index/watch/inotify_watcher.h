// A recursive file-system watcher on Linux inotify: one watch per folder of
// the tree (folders created or moved in later get theirs as they appear),
// one thread that reads the notifications and calls a handler for each.
//
// What the handler sees, one path at a time:
//   - Create: a file created or moved into the tree; also every file found
//     in a folder that was created or moved in (its contents may predate
//     the folder's watch, so they are listed once the watch is in place);
//   - Modify: a file's content written (each write, and the close after
//     writing);
//   - Remove: a file deleted or moved out (a rename is a Remove of the old
//     path followed by a Create of the new one); for a folder deleted or
//     moved out, one Remove of the folder with `is_dir` set, which the
//     caller expands to the files it knew there;
//   - Overflow: the kernel dropped notifications; the caller must rescan.
// Symbolic links are never followed. `watch_folder` decides which folders
// are watched (and descended into); the root is always watched. A root that
// is a regular file is watched through its folder, reporting that file only.
//
// Threads: the handler runs on the watcher's own thread, one call at a
// time; it must not block for long. Destroying the watcher stops the thread
// and waits for it.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "base/error.h"

namespace watcher {

enum class FsEventKind { Create, Modify, Remove, Overflow };

struct FsNotification {
  FsEventKind kind = FsEventKind::Modify;
  std::filesystem::path path;  // the root joined with the path below it
  bool is_dir = false;
  // A file made by open() or written to, whose writer has not closed it
  // yet: more of its text may follow, and its close is notified too.
  bool still_writing = false;
};

class InotifyWatcher {
 public:
  using Handler = std::function<void(const FsNotification&)>;
  // Given a folder below the root (root-joined); true to watch it.
  using FolderFilter = std::function<bool(const std::filesystem::path&)>;

  // Fails when inotify cannot be set up or the root cannot be watched.
  static base::Result<std::unique_ptr<InotifyWatcher>> start(std::filesystem::path root, FolderFilter watch_folder,
                                                             Handler handler);
  ~InotifyWatcher();
  InotifyWatcher(const InotifyWatcher&) = delete;
  InotifyWatcher& operator=(const InotifyWatcher&) = delete;

  // Number of folders watched now (tests).
  std::size_t watched_folders() const;
  // Watches the folders the filter accepts now but did not before (its
  // rules changed); no Create for the files found. From the handler only.
  void watch_accepted_folders();

 private:
  InotifyWatcher(std::filesystem::path root, FolderFilter watch_folder, Handler handler);
  base::Status open();
  void run();
  void handle_event(int wd, std::uint32_t mask, std::string_view name);
  // Watches `folder` and, recursively, the folders below it that the filter
  // accepts; with `report_files`, every regular file met gives a Create.
  void watch_tree(const std::filesystem::path& folder, bool report_files);
  // watch_tree without reports, of the root's folders on several threads.
  void watch_folders_below_root();
  bool add_watch(const std::filesystem::path& folder);
  void forget_tree(const std::filesystem::path& folder);
  void emit(FsEventKind kind, const std::filesystem::path& path, bool is_dir, bool still_writing = false);

  std::filesystem::path root_;
  std::filesystem::path watched_root_;  // the root, or its folder for a file root
  std::string only_name_;               // set for a file root
  FolderFilter watch_folder_;
  Handler handler_;
  int inotify_fd_ = -1;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};
  mutable std::mutex watches_mutex_;
  std::unordered_map<int, std::filesystem::path> folders_;  // watch descriptor -> folder
  std::atomic<bool> warned_watch_limit_ = false;  // (the first walk adds watches on several threads)
  std::thread thread_;
};

}  // namespace watcher
