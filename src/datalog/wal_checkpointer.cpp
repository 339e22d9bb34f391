// Passive WAL checkpoints on a background thread.
#include "datalog/wal_checkpointer.h"

#include <sqlite3.h>

#include "base/edit_trace.h"

namespace datalog {

WalCheckpointer::WalCheckpointer(std::string path) : path_(std::move(path)) {
  thread_ = std::thread([this] { run(); });
}

WalCheckpointer::~WalCheckpointer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void WalCheckpointer::request() {
  {
    std::lock_guard lock(mutex_);
    requested_ = true;
    ++asked_;
  }
  wake_.notify_one();
}

void WalCheckpointer::wait_for_checkpoint() {
  std::unique_lock lock(mutex_);
  requested_ = true;
  const std::uint64_t ticket = ++asked_;
  wake_.notify_one();
  served_.wait(lock, [&] { return served_up_to_ >= ticket || stopping_; });
}

int WalCheckpointer::completed() const {
  std::lock_guard lock(mutex_);
  return completed_;
}

void WalCheckpointer::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return requested_ || stopping_; });
    if (stopping_) break;
    requested_ = false;
    // A run serves every request made before it began.
    const std::uint64_t serving = asked_;
    lock.unlock();
    // Opened on first use, without creating: the writer made the file.
    // A connection learns that the file is in WAL mode only once it has
    // read it: until then a checkpoint finds no WAL and copies nothing.
    if (!db_ && (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
                 sqlite3_exec(db_, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK)) {
      sqlite3_close(db_);
      db_ = nullptr;
    }
    // A failed or partial checkpoint loses nothing: the frames stay in the
    // WAL for the next one.
    // Only a checkpoint that found the WAL counts (-1 frames: it found none).
    int frames = -1;
    bool done = false;
    {
      edit_trace::SpanScope traced("checkpoint");
      done = db_ && sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, nullptr) == SQLITE_OK &&
             frames >= 0;
    }
    lock.lock();
    if (done) ++completed_;
    served_up_to_ = serving;
    served_.notify_all();
  }
  served_.notify_all();
  lock.unlock();
  if (db_) sqlite3_close(db_);
}

}  // namespace datalog
