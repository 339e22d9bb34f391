// SQLite connection wrapper: set-up pragmas, statement cache, value binding.
#include "datalog/connection.h"
#include "datalog/writes_give_way.h"

#include <fmt/format.h>

#include "datalog/cell_table.h"
#include "datalog/functions.h"
#include "datalog/reads_give_way.h"

namespace datalog {

namespace {

// Statements are cached by SQL text; agent scripts can produce many distinct
// texts, so the cache is emptied when it grows past this.
constexpr std::size_t kMaxCachedStatements = 512;
// The progress handler's period in steps of SQLite's virtual machine: for
// the time bounds of queries alone, and while a write may give way (see
// writes_give_way.h), where one step can be a cold page read of its own.
constexpr int kTimeBoundSteps = 1000;
constexpr int kGiveWaySteps = 16;

Value column_value(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return Value(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
    }
    case SQLITE_BLOB: {
      const char* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
      std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
      return Value(Bytes{data ? std::string(data, n) : std::string()});
    }
    default: return Value();
  }
}

}  // namespace

const char* result_code_name(int code) {
  switch (code & 0xFF) {
    case SQLITE_OK: return "SQLITE_OK";
    case SQLITE_ERROR: return "SQLITE_ERROR";
    case SQLITE_INTERNAL: return "SQLITE_INTERNAL";
    case SQLITE_PERM: return "SQLITE_PERM";
    case SQLITE_ABORT: return "SQLITE_ABORT";
    case SQLITE_BUSY: return "SQLITE_BUSY";
    case SQLITE_LOCKED: return "SQLITE_LOCKED";
    case SQLITE_NOMEM: return "SQLITE_NOMEM";
    case SQLITE_READONLY: return "SQLITE_READONLY";
    case SQLITE_INTERRUPT: return "SQLITE_INTERRUPT";
    case SQLITE_IOERR: return "SQLITE_IOERR";
    case SQLITE_CORRUPT: return "SQLITE_CORRUPT";
    case SQLITE_NOTFOUND: return "SQLITE_NOTFOUND";
    case SQLITE_FULL: return "SQLITE_FULL";
    case SQLITE_CANTOPEN: return "SQLITE_CANTOPEN";
    case SQLITE_PROTOCOL: return "SQLITE_PROTOCOL";
    case SQLITE_SCHEMA: return "SQLITE_SCHEMA";
    case SQLITE_TOOBIG: return "SQLITE_TOOBIG";
    case SQLITE_CONSTRAINT: return "SQLITE_CONSTRAINT";
    case SQLITE_MISMATCH: return "SQLITE_MISMATCH";
    case SQLITE_MISUSE: return "SQLITE_MISUSE";
    case SQLITE_RANGE: return "SQLITE_RANGE";
    case SQLITE_NOTADB: return "SQLITE_NOTADB";
    default: return "SQLITE_UNKNOWN";
  }
}

base::Result<std::unique_ptr<Connection>> Connection::open(const std::string& path, int busy_timeout_ms, bool flush,
                                                          bool create, const char* vfs) {
  bool memory = path == "mem";
  if (!memory && path.find('\0') != std::string::npos) return base::fail("failed to process a path");
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | (create || memory ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(memory ? ":memory:" : path.c_str(), &db, flags, memory ? nullptr : vfs);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    if (db) sqlite3_close(db);
    return base::fail("{} ({})", message, result_code_name(rc));
  }
  sqlite3_extended_result_codes(db, 0);
  std::unique_ptr<Connection> conn(new Connection(db));
  sqlite3_busy_timeout(db, busy_timeout_ms);
  conn->fit_progress_steps();
  // WAL lets readers in other processes run beside the one writer.
  // The page size first: setting the journal mode writes a new file's header.
  const char* setup[] = {kPageSizeOfNewFiles, memory ? "PRAGMA journal_mode=MEMORY" : "PRAGMA journal_mode=WAL",
                         flush ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=OFF", "PRAGMA temp_store=MEMORY", "PRAGMA secure_delete=OFF",
                         "PRAGMA foreign_keys=OFF"};
  for (const char* sql : setup) {
    if (auto status = conn->exec(sql); !status) return std::unexpected(status.error());
  }
  if (auto status = register_functions(db); !status) return std::unexpected(status.error());
  if (auto status = register_cell_table(db); !status) return std::unexpected(status.error());
  return conn;
}

Connection::~Connection() {
  forget_connection(this);
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

base::Error Connection::last_error(int code) const {
  if ((code & 0xFF) == SQLITE_INTERRUPT && memory_exceeded_)
    return base::Error(fmt::format("query needed more than {} MB of memory and was stopped", memory_bound_ >> 20));
  if ((code & 0xFF) == SQLITE_INTERRUPT && timed_out_) return base::Error("query exceeded its time limit and was stopped");
  return base::Error(fmt::format("{} ({})", sqlite3_errmsg(db_), result_code_name(code)));
}

void Connection::fit_progress_steps() {
  // A time bound is checked at the coarse count: a step of a read is
  // short beside a bound of seconds, and the handler's call is not free.
  const int steps = WritesGiveWay::installed_here() ? kGiveWaySteps : kTimeBoundSteps;
  if (steps == progress_steps_) return;
  sqlite3_progress_handler(db_, steps, &Connection::on_progress, this);
  progress_steps_ = steps;
}

base::Status Connection::exec(const std::string& sql) {
  timed_out_ = false;
  fit_progress_steps();
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(last_error(rc));
  return {};
}

base::Result<sqlite3_stmt*> Connection::prepare(const std::string& sql) {
  fit_progress_steps();
  // Every statement is prepared (or taken from the cache) before it runs:
  // the place to give way, before it and not inside it. Only while the
  // connection holds no transaction: a read paused midway, or between two
  // statements of a transaction, holds its snapshot of the WAL, and no
  // checkpoint copies past that snapshot while it waits.
  if (const GiveWay* give_way = give_way_on(this))
    if (sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_NONE) (*give_way)();
  if (auto it = cache_.find(sql); it != cache_.end()) return it->second;
  if (cache_.size() >= kMaxCachedStatements) {
    for (auto& [text, stmt] : cache_) sqlite3_finalize(stmt);
    cache_.clear();
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(last_error(rc));
  cache_.emplace(sql, stmt);
  return stmt;
}

base::Status Connection::bind_one(sqlite3_stmt* stmt, int i, const Value& v, bool copy) {
  auto lifetime = copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
  int rc = SQLITE_OK;
  switch (v.data.index()) {
    case 0: rc = sqlite3_bind_null(stmt, i); break;
    case 1: rc = sqlite3_bind_int64(stmt, i, std::get<bool>(v.data) ? 1 : 0); break;
    case 2: rc = sqlite3_bind_int64(stmt, i, v.as_int()); break;
    case 3: rc = sqlite3_bind_double(stmt, i, v.as_float()); break;
    case 4: rc = sqlite3_bind_text64(stmt, i, v.as_string().data(), v.as_string().size(), lifetime, SQLITE_UTF8); break;
    case 5: rc = sqlite3_bind_blob64(stmt, i, v.as_bytes().data.data(), v.as_bytes().data.size(), lifetime); break;
    default: {
      std::string json = v.to_json();
      rc = sqlite3_bind_text64(stmt, i, json.data(), json.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
  }
  if (rc != SQLITE_OK) return std::unexpected(last_error(rc));
  return {};
}

base::Status Connection::bind(sqlite3_stmt* stmt, const std::vector<Value>& params) {
  for (std::size_t k = 0; k < params.size(); ++k)
    if (auto status = bind_one(stmt, static_cast<int>(k + 1), params[k], true); !status) return status;
  return {};
}

base::Status Connection::bind_borrowed(sqlite3_stmt* stmt, int i, const CellRef& cell) {
  int rc = SQLITE_OK;
  switch (cell.kind) {
    case CellRef::Kind::Null: rc = sqlite3_bind_null(stmt, i); break;
    case CellRef::Kind::Int: rc = sqlite3_bind_int64(stmt, i, cell.int_value); break;
    case CellRef::Kind::Float: rc = sqlite3_bind_double(stmt, i, cell.float_value); break;
    case CellRef::Kind::Text:
      // An empty view may point nowhere, and SQLite binds a null pointer as
      // NULL rather than as the empty text.
      rc = sqlite3_bind_text64(stmt, i, cell.text.empty() ? "" : cell.text.data(), cell.text.size(), SQLITE_STATIC,
                               SQLITE_UTF8);
      break;
  }
  if (rc != SQLITE_OK) return std::unexpected(last_error(rc));
  return {};
}

base::Result<std::int64_t> Connection::run_write(sqlite3_stmt* stmt) {
  timed_out_ = false;
  fit_progress_steps();
  // A write of many rows, one statement each, is short statements the
  // progress handler never sees run long: each row asks too.
  if (WritesGiveWay::stop_now()) {
    sqlite3_clear_bindings(stmt);
    return base::fail("the write gave way");
  }
  int rc = sqlite3_step(stmt);
  while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) rc = sqlite3_reset(stmt);
  else sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (rc != SQLITE_DONE) return std::unexpected(last_error(rc == SQLITE_OK ? SQLITE_ERROR : rc));
  return static_cast<std::int64_t>(sqlite3_changes64(db_));
}

base::Result<std::vector<Row>> Connection::query(const std::string& sql, const std::vector<Value>& params) {
  auto prepared = prepare(sql);
  if (!prepared) return std::unexpected(prepared.error());
  sqlite3_stmt* stmt = *prepared;
  timed_out_ = false;
  struct Reset {
    sqlite3_stmt* s;
    ~Reset() {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
  } reset{stmt};
  if (auto status = bind(stmt, params); !status) return std::unexpected(status.error());
  std::vector<Row> rows;
  int columns = sqlite3_column_count(stmt);
  while (true) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      rc = sqlite3_reset(stmt);
      return std::unexpected(last_error(rc == SQLITE_OK ? SQLITE_ERROR : rc));
    }
    Row row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) row.push_back(column_value(stmt, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

base::Result<std::int64_t> Connection::execute(const std::string& sql, const std::vector<Value>& params) {
  auto rows = query(sql, params);
  if (!rows) return std::unexpected(rows.error());
  return static_cast<std::int64_t>(sqlite3_changes64(db_));
}

void Connection::set_deadline(std::chrono::steady_clock::time_point deadline) {
  deadline_ = deadline;
  deadline_armed_ = true;
}

void Connection::clear_deadline() { deadline_armed_ = false; }

void Connection::set_memory_bound(std::int64_t bytes) {
  memory_bound_ = bytes;
  memory_ceiling_ = sqlite3_memory_used() + bytes;
  memory_exceeded_ = false;
  memory_armed_ = bytes > 0;
}

void Connection::clear_memory_bound() { memory_armed_ = false; }

int Connection::on_progress(void* self) {
  auto* conn = static_cast<Connection*>(self);
  if (conn->deadline_armed_ && std::chrono::steady_clock::now() >= conn->deadline_) {
    conn->timed_out_ = true;
    return 1;
  }
  if (conn->memory_armed_ && sqlite3_memory_used() > conn->memory_ceiling_) {
    conn->memory_exceeded_ = true;
    return 1;
  }
  if (WritesGiveWay::stop_now()) return 1;
  pause_inside_read(self);
  return 0;
}

}  // namespace datalog
