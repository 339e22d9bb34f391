// Page reads made beside the thread that needs them; see page_read_beside.h.
#include "datalog/page_read_beside.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace datalog {

namespace {

struct Read {
  sqlite3_vfs* vfs = nullptr;
  std::string path;
  std::int64_t offset = 0;
  int amount = 0;
  std::mutex mutex;
  std::condition_variable ended_signal;
  bool ended = false;
};

// A helper's own file of one store, opened through the read's file
// system once and kept: SQLite's own file system keeps a closed file's
// descriptor while the process holds locks on the same file (so that the
// writer's locks stay), and a store whose connections always hold one
// would gather a descriptor for every read closed. Opened again when
// another file has taken the path (the store made anew).
struct OpenFile {
  std::vector<char> bytes;
  std::string laid_out;
  ino_t inode = 0;
  dev_t device = 0;
  sqlite3_file* file() { return reinterpret_cast<sqlite3_file*>(bytes.data()); }
  ~OpenFile() {
    if (!bytes.empty() && file()->pMethods != nullptr) file()->pMethods->xClose(file());
  }
};

void make_read(Read& read, std::map<std::pair<sqlite3_vfs*, std::string>, std::unique_ptr<OpenFile>>& files) {
  struct stat at_path {};
  const bool there = ::stat(read.path.c_str(), &at_path) == 0;
  auto key = std::pair{read.vfs, read.path};
  auto found = files.find(key);
  if (found != files.end() && (!there || found->second->inode != at_path.st_ino || found->second->device != at_path.st_dev))
    files.erase(found), found = files.end();
  if (!there) return;
  if (found == files.end()) {
    auto opened = std::make_unique<OpenFile>();
    // Laid out as SQLite lays out a file name it hands a file system (four
    // zero bytes before it, no parameters after it), for a file system
    // that asks it for parameters; kept as long as the file is open.
    opened->laid_out.assign(4, '\0');
    opened->laid_out += read.path;
    opened->laid_out.append(8, '\0');
    opened->bytes.assign(static_cast<std::size_t>(read.vfs->szOsFile), '\0');
    opened->inode = at_path.st_ino;
    opened->device = at_path.st_dev;
    int out_flags = 0;
    const int rc = read.vfs->xOpen(read.vfs, opened->laid_out.data() + 4, opened->file(),
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &out_flags);
    if (rc != SQLITE_OK) return;  // (its methods, if any, close it as it goes)
    found = files.emplace(key, std::move(opened)).first;
  }
  std::vector<char> bytes(static_cast<std::size_t>(read.amount));
  sqlite3_file* file = found->second->file();
  (void)file->pMethods->xRead(file, bytes.data(), read.amount, read.offset);
}

// A few threads taking reads in turn: the writer is one, so more than one
// read waits only behind reads whose writer has given way.
class Helpers {
 public:
  void add(std::shared_ptr<Read> read) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(read));
      if (started_ < kThreads && idle_ == 0) {
        ++started_;
        std::thread([this] { run(); }).detach();
      }
    }
    wake_.notify_one();
  }

 private:
  static constexpr int kThreads = 4;

  void run() {
    std::map<std::pair<sqlite3_vfs*, std::string>, std::unique_ptr<OpenFile>> files;
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [&] { return !queue_.empty(); });
      --idle_;
      std::shared_ptr<Read> read = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      make_read(*read, files);
      {
        std::lock_guard ended(read->mutex);
        read->ended = true;
      }
      read->ended_signal.notify_all();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Read>> queue_;
  int started_ = 0;
  int idle_ = 0;
};

// (Never destroyed: its threads outlive every static object.)
Helpers& helpers() {
  static Helpers* kept = new Helpers();
  return *kept;
}

}  // namespace

bool pages_in_cache(int fd, std::int64_t offset, int amount) {
  if (fd < 0 || amount <= 0) return false;
  // A read that must not wait: whole only when every byte is cached.
  thread_local std::vector<char> scratch;
  if (scratch.size() < static_cast<std::size_t>(amount)) scratch.resize(static_cast<std::size_t>(amount));
  iovec into{scratch.data(), static_cast<std::size_t>(amount)};
  const ssize_t got = ::preadv2(fd, &into, 1, offset, RWF_NOWAIT);
  return got == amount;
}

bool read_beside_until(sqlite3_vfs* vfs, const std::string& path, std::int64_t offset, int amount,
                       const std::function<bool()>& stop) {
  auto read = std::make_shared<Read>();
  read->vfs = vfs;
  read->path = path;
  read->offset = offset;
  read->amount = amount;
  helpers().add(read);
  std::unique_lock lock(read->mutex);
  while (!read->ended_signal.wait_for(lock, std::chrono::milliseconds(1), [&] { return read->ended; })) {
    lock.unlock();
    const bool stopping = stop();
    lock.lock();
    if (stopping && !read->ended) return false;
  }
  return true;
}

}  // namespace datalog
