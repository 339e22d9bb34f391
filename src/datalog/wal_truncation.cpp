// See wal_truncation.h.
#include "datalog/wal_truncation.h"

#include <sqlite3.h>

#include <filesystem>
#include <thread>

namespace datalog {

namespace {

// One try; see empty_wal_on_leaving.
base::Result<bool> truncate_wal_without_waiting(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  sqlite3* db = nullptr;
  // Opened without creating, and with no busy handler: a lock held
  // elsewhere answers SQLITE_BUSY at once.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return base::fail("opening {} to empty its WAL: {}", path, why);
  }
  // A connection learns that the file is in WAL mode only once it has read
  // it: until then a checkpoint finds no WAL.
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK) {
    const int code = sqlite3_errcode(db);
    const std::string why = sqlite3_errmsg(db);
    sqlite3_close(db);
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED) return false;
    return base::fail("reading {} to empty its WAL: {}", path, why);
  }
  int frames = -1;
  int copied = -1;
  const int code = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &frames, &copied);
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
    sqlite3_close(db);
    return false;
  }
  if (code != SQLITE_OK) {
    const std::string why = sqlite3_errmsg(db);
    sqlite3_close(db);
    return base::fail("emptying the WAL of {}: {}", path, why);
  }
  if (frames != 0) {
    sqlite3_close(db);
    return false;
  }
  // The process's other threads go on writing until it ends: the next
  // write after the truncation began the WAL again (its header, then a
  // sync on a busy disk), and the end cut it off there. The writer's lock
  // is taken now and kept until the process ends, so that no write begins
  // after the WAL was seen empty; a write that slipped in between is
  // truncated by the next try.
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  const auto wal_bytes = std::filesystem::file_size(path + "-wal", ec);
  if (!ec && wal_bytes != 0) {
    (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return false;
  }
  // (Left open on purpose: the lock goes with the process.)
  return true;
}

}  // namespace

base::Result<bool> empty_wal_on_leaving(const std::string& path, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto emptied = truncate_wal_without_waiting(path);
    if (!emptied || *emptied || std::chrono::steady_clock::now() >= until) return emptied;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace datalog
