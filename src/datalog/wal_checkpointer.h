// Checkpoints a WAL-mode database file on a thread of its own.
//
// SQLite's automatic checkpoint runs inside the commit that crosses its
// threshold, on the committing thread. During a bulk load that thread is
// the one every parser waits on, so the load turns automatic checkpoints
// off and asks this thread instead. It checkpoints passively over its own
// connection: it never blocks the writer or a reader, copies only frames
// that are committed, and a frame it could not copy yet stays in the WAL,
// where every connection (and the next open, after a crash) still finds it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace datalog {

class WalCheckpointer {
 public:
  explicit WalCheckpointer(std::string path);
  // Waits for a checkpoint under way; one only asked for is left to the
  // writer's own checkpoint when it closes.
  ~WalCheckpointer();
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // Asks for a passive checkpoint soon; requests made while one runs
  // coalesce into one more.
  void request();
  // Asks for a checkpoint and waits until one asked for after this call
  // has run, whatever it could copy (at once when the thread is stopping).
  void wait_for_checkpoint();
  // Passive checkpoints run so far (for tests).
  int completed() const;

 private:
  void run();

  std::string path_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable served_;
  bool requested_ = false;
  // Requests numbered in order, and the last one a finished run served.
  std::uint64_t asked_ = 0;
  std::uint64_t served_up_to_ = 0;
  bool stopping_ = false;
  int completed_ = 0;
  sqlite3* db_ = nullptr;
  std::thread thread_;
};

}  // namespace datalog
