// The embedded Datalog database: the engine's public entry point.
//
// A Database is a file (SQLite in WAL mode, shared with other processes) or
// a private in-memory store ("mem"). It is safe to use from several threads:
// writes go through one writer connection behind a mutex, reads through a
// small pool of reader connections (the in-memory store has only the one
// connection). Every failure is an error value whose text carries SQLite's
// message and code name where SQLite failed, so a busy database reads
// "database is locked (SQLITE_BUSY)"; no other error text says locked or busy.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "datalog/analyser.h"
#include "datalog/storage.h"
#include "datalog/value.h"

namespace datalog {

class Connection;
class Transaction;
struct Script;

struct OpenOptions {
  // How long SQLite waits for another writer before reporting SQLITE_BUSY.
  int busy_timeout_ms = 30000;
  // Idle reader connections kept open.
  std::size_t max_idle_readers = 4;
};

struct RunOptions {
  // Time bound of the whole script; the script's own `:timeout` can only shorten it.
  std::optional<std::chrono::milliseconds> timeout;
};

class Database {
 public:
  static base::Result<std::unique_ptr<Database>> open(const std::string& path, OpenOptions options = {});
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs a script. Read-only mode refuses every write before anything runs.
  // A script with writes runs in one transaction and leaves nothing behind
  // when it fails.
  base::Result<QueryResult> run_script(std::string_view script, const Params& params = {},
                                       Mode mode = Mode::Mutable, RunOptions options = {});

  // Upserts rows (cells in `headers` order) into a stored relation by key; a
  // relation name starting with "-" removes the rows with those keys instead.
  base::Status import_rows(const std::string& relation, const std::vector<std::string>& headers,
                           const std::vector<Row>& rows);

  // Writes a consistent copy of the whole database to a new file at `path`
  // (which must not exist yet).
  base::Status backup(const std::string& path);

  // Opens a transaction scope on the writer: until it ends, this thread's
  // scripts and imports join it (each still all-or-nothing on its own), and
  // other writers wait. Ends by commit(), or by rollback when dropped.
  base::Result<Transaction> begin_transaction();

  bool in_memory() const { return in_memory_; }

 private:
  friend class Transaction;
  Database() = default;

  struct Lease;
  base::Result<QueryResult> run_parsed(const Script& script, const Params& params, bool writes,
                                       std::optional<std::chrono::steady_clock::time_point> deadline);
  std::unique_ptr<Connection> take_reader();
  void return_reader(std::unique_ptr<Connection> conn);
  bool scope_held_here() const;
  base::Result<std::shared_ptr<const std::map<std::string, RelationSchema>>> catalog_for(Connection& conn);

  std::string path_;
  bool in_memory_ = false;
  OpenOptions options_;
  std::unique_ptr<Connection> writer_;
  std::recursive_mutex writer_mutex_;
  bool scope_open_ = false;
  // A write inside the scope failed after it had started; commit refuses.
  std::optional<base::Error> scope_failure_;
  std::thread::id scope_owner_;
  std::mutex catalog_mutex_;
  std::shared_ptr<const std::map<std::string, RelationSchema>> catalog_;
  std::int64_t catalog_version_ = -1;
  std::mutex readers_mutex_;
  std::vector<std::unique_ptr<Connection>> idle_readers_;
};

// A transaction scope (see Database::begin_transaction). Movable, not copyable.
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  base::Status commit();
  void rollback();

 private:
  friend class Database;
  explicit Transaction(Database* db) : db_(db) {}
  Database* db_;
};

}  // namespace datalog
