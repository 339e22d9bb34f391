// The watch before the watch loop's; see early_watch.h.
#include "index/watch/early_watch.h"

#include <utility>

#include "index/gitignore.h"
#include "index/ignore_patterns.h"
#include "index/watch/fs_event_handler.h"

namespace watcher {

namespace fs = std::filesystem;

base::Result<std::unique_ptr<EarlyWatch>> EarlyWatch::start(const fs::path& root,
                                                            const indexing::IgnorePatterns& configured_patterns) {
  const fs::path absolute = fs::absolute(root).lexically_normal();
  const indexing::IgnorePatterns patterns = indexing::load_ignore_patterns(absolute, configured_patterns);
  // The loop's handler decides which folders are watched, and which files
  // are passed on while forwarding; it sends nothing itself (the replay
  // judges files by the loop's rules then), so its router stays empty.
  auto folders = std::make_shared<EventRouter>(1);
  auto filter = std::make_shared<FsEventHandler>(absolute, patterns, indexing::collect_gitignores(absolute, patterns),
                                                 *folders, nullptr, nullptr);
  std::unique_ptr<EarlyWatch> early(new EarlyWatch());
  early->filter_ = filter;
  early->filter_queue_ = folders;
  EarlyWatch* recorder = early.get();
  auto watcher = InotifyWatcher::start(
      absolute, [filter, folders](const fs::path& folder) { return filter->watches_folder(folder); },
      [recorder](const FsNotification& notification) { recorder->record(notification); });
  if (!watcher) return std::unexpected(watcher.error());
  early->watcher_ = std::move(*watcher);
  return early;
}

EarlyWatch::~EarlyWatch() { (void)stop(); }

void EarlyWatch::record(const FsNotification& notification) {
  std::lock_guard lock(mutex_);
  if (stopped_ || overflowed_) return;
  if (notification.kind == FsEventKind::Overflow || seen_.size() >= kMostKept) {
    overflowed_ = true;
    seen_.clear();
    seen_.shrink_to_fit();
    if (forward_) std::exchange(forward_, nullptr)(std::nullopt);
    return;
  }
  seen_.push_back(notification);
  if (forward_) pass_on(notification);
}

void EarlyWatch::pass_on(const FsNotification& notification) {
  const bool unjudged = notification.kind == FsEventKind::Overflow ||
                        (notification.is_dir && notification.kind == FsEventKind::Remove) ||
                        filter_->is_ignore_file(notification.path);
  if (unjudged) {
    std::exchange(forward_, nullptr)(std::nullopt);
    return;
  }
  // A folder made is watched from now on; the files written into it come
  // as notifications of their own.
  if (notification.is_dir) return;
  auto key = filter_->accepted_file(notification.path, /*is_dir=*/false);
  if (!key) return;
  if (!forward_(file_event_of(notification, std::move(*key)))) forward_ = nullptr;
}

void EarlyWatch::forward(Forward to) {
  std::lock_guard lock(mutex_);
  if (stopped_ || overflowed_) {
    to(std::nullopt);
    return;
  }
  forward_ = std::move(to);
  for (const FsNotification& notification : seen_) {
    if (!forward_) break;
    pass_on(notification);
  }
}

void EarlyWatch::stop_forwarding() {
  std::lock_guard lock(mutex_);
  forward_ = nullptr;
}

std::vector<FsNotification> EarlyWatch::stop() {
  // The watcher's thread ends first, so nothing is recorded past this.
  watcher_.reset();
  std::lock_guard lock(mutex_);
  if (stopped_) return {};
  stopped_ = true;
  forward_ = nullptr;
  if (overflowed_) return {FsNotification{.kind = FsEventKind::Overflow, .path = {}, .is_dir = true}};
  return std::move(seen_);
}

}  // namespace watcher
