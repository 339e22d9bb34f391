// One SQLite connection with its prepared-statement cache.
//
// Not thread-safe: the database hands a connection to one caller at a time.
// Every error text carries SQLite's own message and the name of its result
// code ("database is locked (SQLITE_BUSY)"), which the busy retry of callers
// recognises.
#pragma once

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "datalog/value.h"

namespace datalog {

// The page size of every database file the engine creates. A large graph's
// bulk load spends most of the writer's time in SQLite's B-trees; with
// 16 KB pages instead of the default 4 KB the trees are shallower and each
// commit writes fewer, fuller pages (measured on the Linux sources' graph,
// 23M rows: the writer's time 71 s against 52 s, the whole index 156 s
// against 111 s). SQLite takes it only before a file's first table: a file
// made earlier keeps its own.
inline constexpr const char* kPageSizeOfNewFiles = "PRAGMA page_size=16384";

class Connection {
 public:
  // Opens (creating when missing) `path`, or a private in-memory database for "mem".
  // `flush` false: commits and checkpoints are not flushed to disk (see
  // OpenOptions::flush). `create` false: a missing file is an error, not
  // made anew. `vfs`: the file system to read and write through (SQLite's
  // default when null).
  static base::Result<std::unique_ptr<Connection>> open(const std::string& path, int busy_timeout_ms,
                                                        bool flush = true, bool create = true,
                                                        const char* vfs = nullptr);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return db_; }

  // Runs statements without parameters or results (PRAGMA, BEGIN, DDL).
  base::Status exec(const std::string& sql);
  // Runs one statement with bound parameters and returns its rows.
  base::Result<std::vector<Row>> query(const std::string& sql, const std::vector<Value>& params);
  // Runs one statement for its effect; returns the number of changed rows.
  base::Result<std::int64_t> execute(const std::string& sql, const std::vector<Value>& params);

  // Repeated writes through one statement: `prepared` finds (or prepares)
  // it once, then each row binds its cells with `bind_borrowed` and runs it
  // with `run_write`. Borrowed cells are bound without a copy, so the caller
  // keeps them alive until run_write returns. The statement stays valid
  // until the next prepared/query/execute call on this connection.
  base::Result<sqlite3_stmt*> prepared(const std::string& sql) { return prepare(sql); }
  base::Status bind_borrowed(sqlite3_stmt* stmt, int index, const Value& value) {
    return bind_one(stmt, index, value, false);
  }
  base::Status bind_borrowed(sqlite3_stmt* stmt, int index, const CellRef& cell);
  // Steps the statement to its end, resets it and clears its bindings;
  // returns the number of changed rows.
  base::Result<std::int64_t> run_write(sqlite3_stmt* stmt);

  // Arms or disarms (zero) the time bound checked by the progress handler.
  void set_deadline(std::chrono::steady_clock::time_point deadline);
  void clear_deadline();
  // Arms or disarms the memory bound checked by the progress handler: the
  // statements stop once SQLite's heap (the whole process's) has grown by
  // more than `bytes` since this call.
  void set_memory_bound(std::int64_t bytes);
  void clear_memory_bound();

  // The error of the last failed call, as "<message> (<CODE NAME>)".
  base::Error last_error(int code) const;

  // The stored relations the open transaction on this connection may have
  // changed, for the commit to stamp (see write_stamps.h); whoever ends the
  // transaction empties it.
  void note_written(const std::string& relation) { written_.insert(relation); }
  std::set<std::string>& written_relations() { return written_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  base::Result<sqlite3_stmt*> prepare(const std::string& sql);
  base::Status bind(sqlite3_stmt* stmt, const std::vector<Value>& params);
  base::Status bind_one(sqlite3_stmt* stmt, int index, const Value& v, bool copy);
  static int on_progress(void* self);
  // The progress handler's step count for the calling thread's next
  // statement: fine while its writes may give way, coarse otherwise.
  void fit_progress_steps();

  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  int progress_steps_ = 0;
  bool deadline_armed_ = false;
  bool timed_out_ = false;
  bool memory_armed_ = false;
  bool memory_exceeded_ = false;
  std::int64_t memory_bound_ = 0;
  std::int64_t memory_ceiling_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  std::set<std::string> written_;
};

// SQLite's name for a result code: "SQLITE_BUSY", "SQLITE_CONSTRAINT", ...
const char* result_code_name(int code);

}  // namespace datalog
