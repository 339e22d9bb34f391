// The inotify watcher; see inotify_watcher.h.
#include "index/watch/inotify_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/quick_wake.h"
#include "index/parallel_folder_walk.h"

namespace watcher {

namespace fs = std::filesystem;

namespace {

// Turns raw inotify events into handler calls that carry full paths. The start opens the
// descriptors, watches the root and walks the folders below it before the reading thread begins,
// so events of that time wait in the kernel's queue. The thread then sleeps on inotify and a
// wake-up descriptor, and looks up each event's watch descriptor in a shared, mutex-guarded map to
// find its folder. Folder events change that map, file events go to the handler, and the
// destructor wakes and joins the thread before closing anything.
constexpr std::uint32_t kFolderMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_DELETE | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// Compares whole path components, so /a/bc is not below /a/b, as a string prefix test would say; a
// folder counts as below itself.
bool is_below(const fs::path& path, const fs::path& folder) {
  auto [folder_end, path_it] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folder_end == folder.end();
}

}  // namespace

InotifyWatcher::InotifyWatcher(fs::path root, FolderFilter watch_folder, Handler handler)
    : root_(std::move(root)), watch_folder_(std::move(watch_folder)), handler_(std::move(handler)) {}

base::Result<std::unique_ptr<InotifyWatcher>> InotifyWatcher::start(fs::path root, FolderFilter watch_folder,
                                                                    Handler handler) {
  std::unique_ptr<InotifyWatcher> watcher(
      new InotifyWatcher(fs::absolute(root).lexically_normal(), std::move(watch_folder), std::move(handler)));
  // On failure the destructor closes whichever descriptors were opened; no thread exists yet to be
  // joined.
  if (auto opened = watcher->open(); !opened) return std::unexpected(opened.error());
  // The raw pointer stays valid for the thread's whole life because the destructor joins it.
  watcher->thread_ = std::thread([raw = watcher.get()] { raw->run(); });
  return watcher;
}

base::Status InotifyWatcher::open() {
  std::error_code ec;
  fs::file_status status = fs::status(root_, ec);
  if (ec || !fs::exists(status)) return base::fail("cannot watch {}: no such file or directory", root_.string());
  // For a root /p/a.txt the folder /p is watched and only_name_ becomes a.txt; everywhere else an
  // empty only_name_ means that the root is a folder.
  if (fs::is_regular_file(status)) {
    watched_root_ = root_.parent_path();
    only_name_ = root_.filename().string();
  } else {
    watched_root_ = root_;
  }
  // Non-blocking, since run() reads until nothing is left and a blocking read would then hang
  // there, deaf to the wake-up.
  inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd_ < 0) return base::fail("cannot set up inotify: {}", std::strerror(errno));
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) return base::fail("cannot set up the watcher's wake-up: {}", std::strerror(errno));
  // The root may itself be a link to the project folder.
  int wd = ::inotify_add_watch(inotify_fd_, watched_root_.c_str(), kFolderMask & ~IN_DONT_FOLLOW);
  if (wd < 0) return base::fail("cannot watch {}: {}", watched_root_.string(), std::strerror(errno));
  {
    std::lock_guard lock(watches_mutex_);
    folders_[wd] = watched_root_;
  }
  // The folders below the root; their files are the first pass's business.
  if (only_name_.empty()) watch_folders_below_root();
  return {};
}

void InotifyWatcher::watch_folders_below_root() {
  // The folders, not a link to one, each watched before it is listed, as
  // watch_tree does.
  auto folders_in = [](const fs::path& folder) {
    std::vector<indexing::FolderToWalk> below;
    std::error_code ec;
    // An error ends the listing but keeps the folders found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code type_error;
      if (it->is_directory(type_error) && !it->is_symlink(type_error)) below.push_back({it->path(), {}});
    }
    return below;
  };
  indexing::walk_folders_in_parallel(folders_in(watched_root_), indexing::start_up_walk_threads(),
                                     [&](const indexing::FolderToWalk& folder) {
                                       // An empty list ends the descent: nothing below a refused
                                       // or unwatchable folder is visited. The filter is called
                                       // here from the walk's threads, so it must bear calls at
                                       // the same time.
                                       if (!watch_folder_(folder.path) || !add_watch(folder.path))
                                         return std::vector<indexing::FolderToWalk>{};
                                       return folders_in(folder.path);
                                     });
}

InotifyWatcher::~InotifyWatcher() {
  // Set before the wake-up is written, so the woken thread sees it; the descriptors are closed
  // only after the join because run() still uses them.
  stopping_ = true;
  if (wake_fd_ >= 0) {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wake_fd_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

std::size_t InotifyWatcher::watched_folders() const {
  std::lock_guard lock(watches_mutex_);
  return folders_.size();
}

bool InotifyWatcher::add_watch(const fs::path& folder) {
  int wd = ::inotify_add_watch(inotify_fd_, folder.c_str(), kFolderMask);
  if (wd < 0) {
    // The exchange lets one thread alone print the warning, however many folders fail at once.
    if (errno == ENOSPC && !warned_watch_limit_.exchange(true)) {
      spdlog::warn("inotify watch limit reached at {}; raise fs.inotify.max_user_watches to watch every folder",
                   folder.string());
    }
    return false;
  }
  std::lock_guard lock(watches_mutex_);
  // The kernel gives the same descriptor for a folder already watched, so adding it again only
  // rewrites its entry.
  folders_[wd] = folder;
  return true;
}

void InotifyWatcher::watch_tree(const fs::path& folder, bool report_files) {
  if (!watch_folder_(folder)) return;
  // Watch first, then list: a file created in between is seen twice at
  // worst (listed and notified), never missed.
  if (!add_watch(folder)) return;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_error;
    if (it->is_symlink(type_error)) continue;
    if (it->is_directory(type_error)) {
      watch_tree(it->path(), report_files);
    } else if (report_files && it->is_regular_file(type_error)) {
      emit(FsEventKind::Create, it->path(), false);
    }
  }
}

void InotifyWatcher::watch_accepted_folders() {
  // Walks the whole tree again; folders already watched keep their descriptors, and a file root
  // has no folders to add.
  if (only_name_.empty()) watch_tree(watched_root_, false);
}

void InotifyWatcher::forget_tree(const fs::path& folder) {
  std::vector<int> gone;
  {
    // The entries go first and the watches after, outside the lock: events still queued for these
    // descriptors, and the IN_IGNORED each removal causes, then find no folder and are dropped.
    std::lock_guard lock(watches_mutex_);
    for (auto it = folders_.begin(); it != folders_.end();) {
      if (is_below(it->second, folder)) {
        gone.push_back(it->first);
        it = folders_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // A folder moved out keeps its watches, which would report its new place
  // under its old name.
  for (int wd : gone) ::inotify_rm_watch(inotify_fd_, wd);
}

void InotifyWatcher::emit(FsEventKind kind, const fs::path& path, bool is_dir, bool still_writing) {
  // With a file root, events of its neighbours in the watched folder end here.
  if (!only_name_.empty() && (is_dir || path.filename() != only_name_)) return;
  handler_(FsNotification{.kind = kind, .path = path, .is_dir = is_dir, .still_writing = still_writing});
}

void InotifyWatcher::handle_event(int wd, std::uint32_t mask, std::string_view name) {
  // Tested before the lookup because an overflow belongs to no watch (its descriptor is -1). It
  // calls the handler directly, since emit() would drop a folder event under a file root.
  if (mask & IN_Q_OVERFLOW) {
    spdlog::warn("File-system notifications were dropped by the kernel; rescanning {}", root_.string());
    handler_(FsNotification{.kind = FsEventKind::Overflow, .path = root_, .is_dir = true});
    return;
  }
  fs::path folder;
  {
    // The folder is copied out and the lock released before the steps below, which take the same
    // non-recursive mutex in add_watch and forget_tree.
    std::lock_guard lock(watches_mutex_);
    auto found = folders_.find(wd);
    if (found == folders_.end()) return;
    folder = found->second;
    // The kernel has already dropped this watch, so only the map entry is left to erase.
    if (mask & IN_IGNORED) {
      folders_.erase(found);
      return;
    }
  }
  if (name.empty()) return;  // events of the watched folder itself
  fs::path path = folder / std::string(name);
  bool is_dir = (mask & IN_ISDIR) != 0;
  if (is_dir) {
    if (!only_name_.empty()) return;
    if (mask & (IN_CREATE | IN_MOVED_TO)) {
      // The new folder itself is not reported, only the files found in it.
      watch_tree(path, true);
    } else if (mask & (IN_MOVED_FROM | IN_DELETE)) {
      forget_tree(path);
      emit(FsEventKind::Remove, path, true);
    }
    return;
  }
  if (mask & (IN_CREATE | IN_MOVED_TO)) {
    // A file moved in is whole; one made by open() is empty until written.
    emit(FsEventKind::Create, path, false, (mask & IN_CREATE) != 0);
    // A `.git` written into a folder may make it one the filter refuses (a
    // linked worktree, whose folder git makes before the file): its
    // watches go, as if it had never been taken.
    if (name == ".git" && folder != watched_root_ && !watch_folder_(folder)) forget_tree(folder);
  } else if (mask & (IN_MODIFY | IN_CLOSE_WRITE)) {
    // A write without a close means that more may follow; the close clears still_writing.
    emit(FsEventKind::Modify, path, false, (mask & IN_CLOSE_WRITE) == 0);
  }
  else if (mask & (IN_DELETE | IN_MOVED_FROM)) emit(FsEventKind::Remove, path, false);
}

void InotifyWatcher::run() {
  // Aligned because events are read in place through a cast pointer.
  alignas(inotify_event) char buffer[64 * 1024];
  pollfd fds[2] = {{.fd = inotify_fd_, .events = POLLIN, .revents = 0}, {.fd = wake_fd_, .events = POLLIN, .revents = 0}};
  while (!stopping_) {
    // Asleep with a short slice: an edit's event is taken at once on a
    // busy machine (base/quick_wake.h).
    base::QuickWake waking;
    // There is no timeout, so only an event, the wake-up or a signal ends the sleep.
    int ready = ::poll(fds, 2, -1);
    waking.awake();
    if (ready < 0) {
      if (errno == EINTR) continue;
      spdlog::error("File watcher stopped: {}", std::strerror(errno));
      return;
    }
    if (stopping_ || (fds[1].revents & POLLIN)) return;
    if (!(fds[0].revents & POLLIN)) continue;
    for (;;) {
      ssize_t length = ::read(inotify_fd_, buffer, sizeof buffer);
      // An emptied queue makes the read fail with EAGAIN, which leads back to poll.
      if (length <= 0) break;
      for (char* at = buffer; at < buffer + length;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        // The name is padded with null bytes that len counts; building the view from the C string
        // leaves them out, while the step to the next event must include them: 16 bytes of header
        // and a len of 16 move it by 32.
        std::string_view name = event->len > 0 ? std::string_view(event->name) : std::string_view();
        handle_event(event->wd, event->mask, name);
        at += sizeof(inotify_event) + event->len;
      }
    }
  }
}

}  // namespace watcher
