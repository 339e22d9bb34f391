// The watcher's event handler; see fs_event_handler.h.
#include "index/watch/fs_event_handler.h"

#include <spdlog/spdlog.h>

#include "base/edit_trace.h"
#include "index/script_language.h"
#include "index/stored_path.h"

namespace watcher {

namespace fs = std::filesystem;

FileEvent file_event_of(const FsNotification& notification, std::string key) {
  const EventKind kind = notification.kind == FsEventKind::Create   ? EventKind::Create
                         : notification.kind == FsEventKind::Remove ? EventKind::Remove
                                                                    : EventKind::Modify;
  return FileEvent{.kind = kind,
                   .path = std::move(key),
                   .unlinked = kind == EventKind::Remove,
                   .still_writing = kind != EventKind::Remove && notification.still_writing};
}

FsEventHandler::FsEventHandler(fs::path absolute_root, IgnorePatterns patterns, indexing::GitignoreSet gitignores,
                               EventRouter& events, std::function<void(const std::string&)> on_folder_removed,
                               std::function<void()> on_overflow, std::function<void()> on_ignore_changed)
    : root_(std::move(absolute_root)),
      on_disk_(indexing::entries_on_disk(root_)),
      patterns_(std::move(patterns)),
      gitignores_(std::move(gitignores)),
      events_(events),
      on_folder_removed_(std::move(on_folder_removed)),
      on_overflow_(std::move(on_overflow)),
      on_ignore_changed_(std::move(on_ignore_changed)) {}

void FsEventHandler::reload(IgnorePatterns patterns, indexing::GitignoreSet gitignores) {
  patterns_ = std::move(patterns);
  gitignores_ = std::move(gitignores);
}

std::optional<std::string> FsEventHandler::relative_of(const fs::path& path) const {
  std::string form = indexing::stored_path_form(path.string(), root_);
  if (form == ".") return std::string();
  if (!form.starts_with("./")) return std::nullopt;
  return form.substr(2);
}

bool FsEventHandler::watches_folder(const fs::path& folder) const {
  auto relative = relative_of(folder);
  if (!relative) return false;
  if (relative->empty()) return true;
  if (indexing::is_skipped_dir(*relative, patterns_, on_disk_)) return false;
  return !gitignores_.is_ignored(*relative, /*is_dir=*/true);
}

bool FsEventHandler::is_ignore_file(const fs::path& path) const {
  auto relative = relative_of(path);
  const std::string name = path.filename().string();
  return relative && (name == ".gitignore" || *relative == ".cvnignore" || *relative == ".cvignore");
}

std::optional<std::string> FsEventHandler::accepted_file(const fs::path& path, bool is_dir) const {
  auto relative = relative_of(path);
  if (!relative || relative->empty() || !indexing::has_keyable_name(*relative)) return std::nullopt;
  if (!indexing::should_index_file(*relative, patterns_, path, on_disk_)) return std::nullopt;
  if (gitignores_.is_ignored(*relative, is_dir)) return std::nullopt;
  if (indexing::lies_in_linked_worktree(*relative, on_disk_)) return std::nullopt;
  return "./" + *relative;
}

void FsEventHandler::drop_folders_made_output(const fs::path& made) const {
  // A source folder of the graph that a tool's mark just turned into output
  // (a Cargo.toml beside target/, a CMakeCache.txt in build/) is out of the
  // graph from now on, as a clean index would leave it.
  auto relative = relative_of(made);
  if (!relative || relative->empty()) return;
  for (const std::string& folder : indexing::folders_made_output_by(*relative, on_disk_))
    on_folder_removed_("./" + folder);
  // `git worktree add` makes the folder first and writes its `.git` after:
  // whatever was taken in from it meanwhile goes.
  if (made.filename() == ".git") {
    const std::size_t slash = relative->rfind('/');
    if (slash == std::string::npos) return;
    const std::string folder = relative->substr(0, slash);
    if (on_disk_.holds_linked_worktree(folder)) on_folder_removed_("./" + folder);
  }
}

void FsEventHandler::operator()(const FsNotification& notification) const {
  if (notification.kind == FsEventKind::Overflow) {
    if (on_overflow_) on_overflow_();
    return;
  }
  if (notification.kind == FsEventKind::Create && on_folder_removed_) drop_folders_made_output(notification.path);
  if (notification.is_dir) {
    if (notification.kind != FsEventKind::Remove || !on_folder_removed_) return;
    if (auto relative = relative_of(notification.path); relative && !relative->empty())
      on_folder_removed_("./" + *relative);
    return;
  }
  if (on_ignore_changed_ && is_ignore_file(notification.path)) {
    on_ignore_changed_();
    return;
  }
  auto key = accepted_file(notification.path, false);
  if (!key) return;
  FileEvent event = file_event_of(notification, std::move(*key));
  event.noticed = edit_trace::now_if_enabled();
  if (!events_.send(std::move(event)))
    spdlog::warn("Failed to queue event: {}", "sending on a disconnected channel");
}

}  // namespace watcher
