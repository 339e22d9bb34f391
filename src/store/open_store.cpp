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
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/folders.h"
#include "base/output.h"
#include "base/text.h"
#include "datalog/connection.h"

namespace datalog_store {

namespace {

constexpr std::string_view probe_script = "?[id] := *code_node{id}\n:limit 1";
// The newest relations of the code graph: a store made by an older build
// answers the first probe but not this one, and gets them created. One key
// is asked for: a read of the column across the relation sorts every row.
constexpr std::string_view newest_probe_script =
    "?[evidence, later_lines] := *code_call_site{source, evidence, later_lines}, source = ''\n:limit 1";
// The newest column of the edges (every line of a call edge).
constexpr std::string_view newest_edge_probe_script =
    "?[later_lines] := *code_edge{source, later_lines}, source = ''\n:limit 1";

// Whether the store's blocks and variables hold rows (see kFlowRowsKey): a
// graph an older build wrote must be converted before anything reads it.
bool flow_rows_marked(ScriptEngine& engine) {
  auto marked = engine.run_script(fmt::format("?[value] := *cg_meta{{key, value}}, key = '{}'", kFlowRowsKey), {},
                                  datalog::Mode::ReadOnly);
  return marked && !marked->rows.empty();
}

// Holds an exclusive flock on the lock file until destroyed; holds nothing
// when the file could not be opened.
class OpenLock {
 public:
  explicit OpenLock(const std::filesystem::path& lock_path) {
    if (lock_path.has_parent_path()) (void)base::make_folders(lock_path.parent_path(), base::kPrivateFolderMode);
    fd_ = ::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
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

// Whether the connection's file is in WAL mode already (a store opened
// before): reading the mode takes no lock.
bool in_wal_mode(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  bool wal = false;
  if (sqlite3_prepare_v3(db, "PRAGMA journal_mode", -1, 0, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    if (const unsigned char* mode = sqlite3_column_text(stmt, 0))
      wal = std::string_view(reinterpret_cast<const char*>(mode)) == "wal";
  sqlite3_finalize(stmt);
  return wal;
}

// Puts the file into WAL mode (which persists in the file) on a connection
// of its own, so the engine's connections find it already set.
//
// That connection is often the process's only one when it closes, and the
// last connection to close checkpoints whatever the log holds and syncs
// the store file: after a server ended with a few frames in its log, the
// sync waited for every page of the file the index had written and the
// kernel had not flushed yet (seconds on a large tree), before the first
// call could be answered. The engine's background checkpointer copies the
// log instead. A file already in WAL mode needs no write either, so the
// open never waits for another process's write transaction.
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
  (void)sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (!in_wal_mode(db))
    for (const char* sql :
         {datalog::kPageSizeOfNewFiles, "PRAGMA journal_mode=WAL", "PRAGMA busy_timeout=30000", "BEGIN IMMEDIATE", "COMMIT"})
      (void)sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The store holds code and memory-note text: its folder and files are the
// user's only. A folder of another user that others may write in (a
// planted `/tmp/cvn-cache-<uid>`) is refused; the user's own folder is
// narrowed to 0700, and the store's files to 0600 before SQLite opens them
// (its write-ahead log and index files take the store file's mode).
base::Status make_store_private(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return base::fail("{}: {}", folder.string(), std::strerror(errno));
  if (info.st_uid != ::geteuid()) {
    if ((info.st_mode & 022) != 0)
      return base::fail("refusing the graph folder {}: it belongs to another user and others may write in it",
                        folder.string());
  } else if ((info.st_mode & 077) != 0 && (info.st_mode & S_ISVTX) == 0) {
    // A sticky folder is shared on purpose (`/tmp`, when a store is put
    // straight in it as root): narrowing it would lock every other user
    // out. The files below are still made the user's only.
    (void)::chmod(folder.c_str(), 0700);
  }
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {};  // the engine's own open says why
  if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0) (void)::fchmod(fd, 0600);
  ::close(fd);
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string side = path.native() + suffix;
    if (::lstat(side.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0)
      (void)::chmod(side.c_str(), 0600);
  }
  return {};
}

base::Result<std::shared_ptr<ScriptEngine>> open_engine(const std::filesystem::path& path, bool flush = true) {
  if (path.has_parent_path()) {
    if (auto made = base::make_folders(path.parent_path(), base::kPrivateFolderMode); !made)
      return std::unexpected(made.error());
  }
  const std::string& text = path.native();
  if (!base::is_valid_utf8(text)) return base::fail("Invalid datalog db path");
  if (text.find('\0') == std::string::npos) {
    if (auto private_store = make_store_private(path); !private_store) return std::unexpected(private_store.error());
  }
  return open_sqlite_wal(path, text, flush);
}

// The store's file is named, and a damaged one (cut short, overwritten)
// says how to go on: every start would otherwise fail with the same
// words and no hint of which file, in a cache folder the user never saw.
// Moved aside rather than removed, it keeps the notes stored beside the
// code graph for whoever wants them back.
std::string unopened_store_message(const std::filesystem::path& path, const std::string& cause) {
  std::string message = fmt::format("Failed to open datalog db {}: {}", path.string(), cause);
  if (cause.find("SQLITE_CORRUPT") != std::string::npos || cause.find("SQLITE_NOTADB") != std::string::npos)
    message += fmt::format(
        "\nThe graph store is damaged. Move its folder aside (mv {0} {0}.damaged) and the next start indexes the "
        "project again.",
        path.parent_path().string());
  return message;
}

}  // namespace

std::filesystem::path open_lock_path(const std::filesystem::path& db_path) {
  std::filesystem::path lock = db_path;
  lock.replace_extension("openlock");
  return lock;
}

base::Result<std::shared_ptr<ScriptEngine>> open_sqlite_wal(const std::filesystem::path& path,
                                                            const std::string& path_text, bool flush,
                                                            bool read_snapshot) {
  OpenLock lock(open_lock_path(path));
  initialise_wal(path_text);
  datalog::OpenOptions options;
  options.flush = flush;
  options.read_snapshot = read_snapshot;
  // A project's store takes many small writes while it is read (the
  // watcher's files, the resolver's links): none of them waits for a
  // checkpoint. A scratch store is never checkpointed to disk anyway.
  options.checkpoint_in_background = flush;
  auto database = datalog::Database::open(path_text, options);
  if (!database) return base::fail(unopened_store_message(path, database.error().one_line()));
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
  // One process at a time makes or migrates the relations: servers of a
  // new project started together would otherwise each find the graph's
  // relations made by another but its version not yet written, read the
  // store as an older build's, and remove a graph another had just written
  // (under a third one's reads).
  const OpenLock schema_lock(open_lock_path(path));
  store.ensure_schema(true);
  return store;
}

base::Result<DatalogStore> DatalogStore::open(const std::filesystem::path& path) {
  auto engine = open_engine(path);
  if (!engine) return std::unexpected(engine.error());
  DatalogStore store(std::move(*engine), steady_retry_clock());
  if (!store.engine_->run_script(probe_script, {}, datalog::Mode::ReadOnly) ||
      !store.engine_->run_script(newest_probe_script, {}, datalog::Mode::ReadOnly) ||
      !store.engine_->run_script(newest_edge_probe_script, {}, datalog::Mode::ReadOnly) ||
      !flow_rows_marked(*store.engine_)) {
    const OpenLock schema_lock(open_lock_path(path));
    store.ensure_schema(false);
  }
  return store;
}

base::Result<DatalogStore> DatalogStore::open_read_snapshot(const std::filesystem::path& path) {
  std::error_code missing;
  if (!std::filesystem::is_regular_file(path, missing)) return base::fail("no graph at {}", path.string());
  const std::string& text = path.native();
  if (!base::is_valid_utf8(text) || text.find('\0') != std::string::npos) return base::fail("Invalid datalog db path");
  // A file in WAL mode already (every store written since) is opened
  // without a write (an older one is put into it first, as by every open,
  // so that the held read never blocks the store's writers); checkpoints
  // are the writers' business.
  auto engine = open_sqlite_wal(path, text, /*flush=*/true, /*read_snapshot=*/true);
  if (!engine) return std::unexpected(engine.error());
  DatalogStore store(std::move(*engine), steady_retry_clock());
  for (std::string_view probe : {probe_script, newest_probe_script, newest_edge_probe_script})
    if (!store.engine_->run_script(probe, {}, datalog::Mode::ReadOnly))
      return base::fail("the graph at {} was written by an older build and needs migrating", path.string());
  if (!flow_rows_marked(*store.engine_))
    return base::fail("the graph at {} was written by an older build and needs migrating", path.string());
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
