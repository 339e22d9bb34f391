// The watch before the watch loop's; see early_watch.h.
#include "index/watch/early_watch.h"

#include "index/gitignore.h"
#include "index/ignore_patterns.h"
#include "index/watch/fs_event_handler.h"

namespace watcher {

namespace fs = std::filesystem;

base::Result<std::unique_ptr<EarlyWatch>> EarlyWatch::start(const fs::path& root,
                                                            const indexing::IgnorePatterns& configured_patterns) {
  const fs::path absolute = fs::absolute(root).lexically_normal();
  const indexing::IgnorePatterns patterns = indexing::load_ignore_patterns(absolute, configured_patterns);
  // The loop's handler decides which folders are watched; it sends nothing
  // here (files are judged on replay), so its queue stays empty.
  auto folders = std::make_shared<EventQueue>();
  auto filter = std::make_shared<FsEventHandler>(absolute, patterns, indexing::collect_gitignores(absolute, patterns),
                                                 *folders, nullptr, nullptr);
  std::unique_ptr<EarlyWatch> early(new EarlyWatch());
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
    return;
  }
  seen_.push_back(notification);
}

std::vector<FsNotification> EarlyWatch::stop() {
  // The watcher's thread ends first, so nothing is recorded past this.
  watcher_.reset();
  std::lock_guard lock(mutex_);
  if (stopped_) return {};
  stopped_ = true;
  if (overflowed_) return {FsNotification{.kind = FsEventKind::Overflow, .path = {}, .is_dir = true}};
  return std::move(seen_);
}

}  // namespace watcher
