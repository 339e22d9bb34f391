// Opening a store: the folder, the open lock, the WAL set-up, the engine and
// the schema set-up.
//
// The open lock serialises the file's initialisation between processes (the
// daemon, the watcher, commands and agents in worktrees may all open one
// file at once); it is held only while the engine opens, later use relies on
// SQLite's own locking and the runner's busy retry.
#include "store/datalog_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <system_error>

#include "base/output.h"
#include "base/text.h"
#include "datalog/connection.h"

namespace datalog_store {

namespace {

constexpr std::string_view probe_script = "?[id] := *code_node{id}\n:limit 1";
// The newest relations of the code graph: a store made by an older build
// answers the first probe but not this one, and gets them created.
constexpr std::string_view newest_probe_script = "?[source] := *code_call_site{source}\n:limit 1";

// Holds an exclusive flock on the lock file until destroyed; holds nothing
// when the file could not be opened.
class OpenLock {
 public:
  explicit OpenLock(const std::filesystem::path& lock_path) {
    std::error_code ignored;
    if (lock_path.has_parent_path()) std::filesystem::create_directories(lock_path.parent_path(), ignored);
    fd_ = ::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~OpenLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock; the file stays
  }
  OpenLock(const OpenLock&) = delete;
  OpenLock& operator=(const OpenLock&) = delete;

 private:
  int fd_ = -1;
};

// Puts the file into WAL mode (which persists in the file) on a connection
// of its own, so the engine's connections find it already set.
void initialise_wal(const std::string& path_text) {
  sqlite3* db = nullptr;
  int rc = path_text.find('\0') != std::string::npos
               ? SQLITE_CANTOPEN
               : sqlite3_open_v2(path_text.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = path_text.find('\0') != std::string::npos ? "failed to process a path"
                          : db                                       ? sqlite3_errmsg(db)
                                                                     : sqlite3_errstr(rc);
    if (db) sqlite3_close(db);
    base::eprint("[datalog] sqlite::open for WAL init failed: {}\n", message);
    return;
  }
  for (const char* sql :
       {datalog::kPageSizeOfNewFiles, "PRAGMA journal_mode=WAL", "PRAGMA busy_timeout=30000", "BEGIN IMMEDIATE", "COMMIT"})
    (void)sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

base::Result<std::shared_ptr<ScriptEngine>> open_engine(const std::filesystem::path& path, bool flush = true) {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return base::fail(ec.message());
  }
  const std::string& text = path.native();
  if (!base::is_valid_utf8(text)) return base::fail("Invalid datalog db path");
  return open_sqlite_wal(path, text, flush);
}

}  // namespace

std::filesystem::path open_lock_path(const std::filesystem::path& db_path) {
  std::filesystem::path lock = db_path;
  lock.replace_extension("openlock");
  return lock;
}

base::Result<std::shared_ptr<ScriptEngine>> open_sqlite_wal(const std::filesystem::path& path,
                                                            const std::string& path_text, bool flush) {
  OpenLock lock(open_lock_path(path));
  initialise_wal(path_text);
  datalog::OpenOptions options;
  options.flush = flush;
  auto database = datalog::Database::open(path_text, options);
  if (!database) return base::fail("Failed to open datalog db: {}", database.error().one_line());
  return database_engine(std::move(*database));
}

DatalogStore::DatalogStore(std::shared_ptr<ScriptEngine> engine, std::shared_ptr<RetryClock> clock)
    : engine_(std::move(engine)),
      clock_(std::move(clock)),
      legacy_calls_cleared_(std::make_shared<std::atomic<bool>>(false)) {}

DatalogStore DatalogStore::with_engine(std::shared_ptr<ScriptEngine> engine, std::shared_ptr<RetryClock> clock) {
  return DatalogStore(std::move(engine), std::move(clock));
}

base::Result<DatalogStore> DatalogStore::open_migrating(const std::filesystem::path& path, bool flush) {
  auto engine = open_engine(path, flush);
  if (!engine) return std::unexpected(engine.error());
  DatalogStore store(std::move(*engine), steady_retry_clock());
  store.ensure_schema(true);
  return store;
}

base::Result<DatalogStore> DatalogStore::open(const std::filesystem::path& path) {
  auto engine = open_engine(path);
  if (!engine) return std::unexpected(engine.error());
  DatalogStore store(std::move(*engine), steady_retry_clock());
  if (!store.engine_->run_script(probe_script, {}, datalog::Mode::ReadOnly) ||
      !store.engine_->run_script(newest_probe_script, {}, datalog::Mode::ReadOnly))
    store.ensure_schema(false);
  return store;
}

base::Result<DatalogStore> DatalogStore::open_in_memory() {
  auto database = datalog::Database::open("mem");
  if (!database) return base::fail("Failed to open datalog db: {}", database.error().one_line());
  DatalogStore store(database_engine(std::move(*database)), steady_retry_clock());
  store.ensure_schema(true);
  return store;
}

}  // namespace datalog_store
