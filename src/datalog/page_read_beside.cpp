// Page reads made beside the thread that needs them; see page_read_beside.h.
#include "datalog/page_read_beside.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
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

// The read itself: a file of its own through `vfs`, opened for this read
// and closed after it (SQLite's own file system keeps a closed file's
// descriptor while the process holds locks on the same file, so the
// writer's locks stay).
void make_read(Read& read) {
  // Laid out as SQLite lays out a file name it hands a file system (four
  // zero bytes before it, no parameters after it), for a file system that
  // asks it for parameters.
  std::string laid_out(4, '\0');
  laid_out += read.path;
  laid_out.append(8, '\0');
  sqlite3_filename name = laid_out.data() + 4;
  std::vector<char> file_bytes(static_cast<std::size_t>(read.vfs->szOsFile));
  auto* file = reinterpret_cast<sqlite3_file*>(file_bytes.data());
  file->pMethods = nullptr;
  int out_flags = 0;
  const int opened =
      read.vfs->xOpen(read.vfs, name, file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &out_flags);
  if (opened == SQLITE_OK) {
    std::vector<char> bytes(static_cast<std::size_t>(read.amount));
    (void)file->pMethods->xRead(file, bytes.data(), read.amount, read.offset);
  }
  if (file->pMethods != nullptr) file->pMethods->xClose(file);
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
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [&] { return !queue_.empty(); });
      --idle_;
      std::shared_ptr<Read> read = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      make_read(*read);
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
