// Database: connections, transactions, catalog cache and the public calls.
#include "datalog/database.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <sqlite3.h>

#include "base/edit_trace.h"
#include "datalog/connection.h"
#include "datalog/change_counts.h"
#include "datalog/executor.h"
#include "datalog/frequent_value_hints.h"
#include "datalog/give_way_vfs.h"
#include "datalog/kept_row_counts.h"
#include "datalog/load_record.h"
#include "datalog/parser.h"
#include "datalog/reads_give_way.h"
#include "datalog/resident_pages.h"
#include "datalog/storage.h"
#include "datalog/write_stamps.h"
#include "datalog/write_read_ahead.h"

namespace datalog {

namespace {

bool script_writes(const Script& script) {
  for (const Block& b : script.blocks)
    if (b.write || (b.system && b.system->op == "remove")) return true;
  return false;
}

std::optional<double> script_timeout(const Script& script) {
  std::optional<double> shortest;
  for (const Block& b : script.blocks)
    if (b.timeout_seconds && (!shortest || *b.timeout_seconds < *shortest)) shortest = b.timeout_seconds;
  return shortest;
}

// Runs `body` inside BEGIN/COMMIT (or a savepoint when a transaction scope
// is already open), rolling back on failure. The commit stamps the
// relations the transaction wrote; a rollback forgets them (a savepoint's
// rollback only those written since the savepoint).
template <typename Body>
auto in_transaction(Connection& conn, bool nested, const char* begin, Body body) -> decltype(body()) {
  std::set<std::string> written_before;
  if (nested) written_before = conn.written_relations();
  // A write transaction of its own: traced as a hold of the writer, which
  // every other write waits behind.
  std::optional<edit_trace::SpanScope> traced;
  if (!nested && std::string_view(begin) != "BEGIN") traced.emplace("write transaction");
  if (auto status = conn.exec(nested ? "SAVEPOINT dl_script" : begin); !status)
    return std::unexpected(status.error());
  auto result = body();
  if (!result) {
    if (nested) {
      (void)conn.exec("ROLLBACK TO dl_script");
      (void)conn.exec("RELEASE dl_script");
      conn.written_relations() = std::move(written_before);
    } else {
      (void)conn.exec("ROLLBACK");
      conn.written_relations().clear();
    }
    return result;
  }
  if (nested) {
    if (auto status = conn.exec("RELEASE dl_script"); !status) return std::unexpected(status.error());
    return result;
  }
  auto status = stamp_written_relations(conn);
  if (status) status = conn.exec("COMMIT");
  if (!status) (void)conn.exec("ROLLBACK");
  conn.written_relations().clear();
  if (!status) return std::unexpected(status.error());
  return result;
}

// The writer's page cache in KiB. Bulk writes touch index pages all over
// the file; with SQLite's default 2 MB cache a million-edge write spends
// most of its time re-reading and re-writing pages (measured: 16.5 s
// against 5.8 s with 64 MB). Only the writer gets it; the cache grows only
// as pages are used.
constexpr int kWriterCacheKib = 65536;

// The writer builds the graph's indexes, each one sort of every row. With
// temporary storage in memory SQLite's sorter keeps the whole sort in one
// list on one thread: the name index of a 10M-node graph took 34 s and
// 1.4 GB. Spilling sorted runs of the cache's size to temporary files lets
// its worker threads sort and merge them: 15 s and 0.4 GB. A sort smaller
// than the cache still stays in memory, and so do the scripts' temporary
// tables up to the same size.
constexpr int kWriterSorterThreads = 4;

// Threads of the read-ahead of a write's pages: a new function's row
// enters four or five B-trees (the table, its name and file indexes, the
// frequent targets' copy, the recorded calls' name index), each looked up
// on a thread of its own. An edit's job begins with scans of the leaves
// beside its rows, two or three cold reads in a row each, which held six
// threads for 40-60 ms: the lookups its parse asks for a few ms later,
// which its write needs first, then waited behind them. The threads wait
// on the disk, not a processor. Sixteen were still all taken as the parse
// ended, most of them waiting on the same one or two leaves (the job
// start's range and the scans beside it all begin at the file's entries):
// the parsed ids' table leaves began a cold read late, and the write's
// read of its own nodes waited for them in about half the edits.
constexpr std::size_t kReadAheadThreads = 32;

}  // namespace

base::Result<std::unique_ptr<Database>> Database::open(const std::string& path, OpenOptions options) {
  std::unique_ptr<Database> db(new Database());
  db->path_ = path;
  db->in_memory_ = path == "mem";
  db->options_ = options;
  // The writer looks before each page it reads whether its write is to
  // give way (give_way_vfs.h); readers never give way there.
  auto writer = Connection::open(path, options.busy_timeout_ms, options.flush, /*create=*/true, give_way_vfs_name());
  if (!writer) return std::unexpected(writer.error());
  db->writer_ = std::move(*writer);
  if (options.read_snapshot) {
    // Nothing of the set-up below may run: each writes, and the file is
    // another process's store; its one connection is a reader, with a
    // reader's page cache. query_only makes SQLite itself refuse a
    // write that got past the refusals here. The snapshot is the state the
    // first read of the open transaction finds.
    db->snapshot_ = true;
    for (const char* sql : {"PRAGMA query_only=1", "BEGIN", "SELECT count(*) FROM sqlite_master"})
      if (auto status = db->writer_->exec(sql); !status) return std::unexpected(status.error());
    return db;
  }
  for (const std::string& setting :
       {fmt::format("PRAGMA cache_size=-{}", kWriterCacheKib), std::string("PRAGMA temp_store=FILE"),
        fmt::format("PRAGMA temp.cache_size=-{}", kWriterCacheKib),
        fmt::format("PRAGMA threads={}", kWriterSorterThreads)})
    if (auto status = db->writer_->exec(setting); !status) return std::unexpected(status.error());
  if (auto status = ensure_catalog(*db->writer_); !status) return std::unexpected(status.error());
  // A store made before write stamps were kept gets them now. Without
  // waiting for another writer (an older program's long load): the first
  // commit that writes makes them then.
  if (auto kept = write_stamps_kept(*db->writer_); kept && !*kept) {
    sqlite3_busy_timeout(db->writer_->handle(), 0);
    (void)in_transaction(*db->writer_, false, "BEGIN IMMEDIATE", [&]() -> base::Result<bool> {
      if (auto status = ensure_write_stamps(*db->writer_); !status) return std::unexpected(status.error());
      return true;
    });
    sqlite3_busy_timeout(db->writer_->handle(), options.busy_timeout_ms);
  }
  // A bulk load killed before its end left the store without what the end
  // builds; every write and point query would scan without its indexes.
  if (!db->in_memory_) db->finish_cut_load();
  if (options.checkpoint_in_background && !db->in_memory_) {
    std::lock_guard lock(db->writer_mutex_);
    db->defer_checkpoints();
    db->checkpoints_stay_deferred_ = db->deferred_autocheckpoint_.has_value();
  }
  return db;
}

base::Status Database::ensure_all_secondary_indexes(bool wait_for_writer) {
  auto body = [&]() -> base::Result<bool> {
    auto catalog = catalog_for(*writer_);
    if (!catalog) return std::unexpected(catalog.error());
    // The indexes for case go and come back with the others (see
    // begin_bulk_load).
    for (const auto& [name, schema] : **catalog) {
      if (auto status = ensure_secondary_indexes(*writer_, schema); !status) return std::unexpected(status.error());
      if (auto status = ensure_case_indexes(*writer_, schema); !status) return std::unexpected(status.error());
    }
    return true;
  };
  std::lock_guard lock(writer_mutex_);
  if (!scope_held_here()) {
    // Looked for first without the write lock, so that opening a store
    // another process is writing does not wait for it.
    auto catalog = catalog_for(*writer_);
    if (!catalog) return std::unexpected(catalog.error());
    bool missing = false;
    for (const auto& [name, schema] : **catalog) {
      auto absent = secondary_index_missing(*writer_, schema);
      if (!absent) return std::unexpected(absent.error());
      missing = missing || *absent;
    }
    if (!missing) return {};
  }
  if (scope_held_here()) {
    auto done = body();
    if (!done) return std::unexpected(done.error());
    return {};
  }
  if (!wait_for_writer) sqlite3_busy_timeout(writer_->handle(), 0);
  auto done = in_transaction(*writer_, scope_open_, "BEGIN IMMEDIATE", body);
  if (!wait_for_writer) sqlite3_busy_timeout(writer_->handle(), options_.busy_timeout_ms);
  if (!done) return std::unexpected(done.error());
  return {};
}

base::Status Database::begin_bulk_load(const std::vector<std::string>& relations, const BulkLoadEnd& end) {
  std::lock_guard lock(writer_mutex_);
  if (!scope_held_here()) return base::fail("a bulk load needs a transaction scope open on this thread");
  auto catalog = catalog_for(*writer_);
  if (!catalog) return std::unexpected(catalog.error());
  // Held from before the first commit that drops anything: an open
  // meanwhile sees a load going on, not one to finish. (Not held where the
  // lock file cannot be made: an open then finishes what the store records
  // as soon as the store is free, as before the lock was kept.)
  if (!own_load_lock_.held() && !in_memory_) own_load_lock_ = LoadLock::try_take(path_);
  if (auto recorded = record_load(*writer_, relations, end); !recorded) return recorded;
  for (const std::string& relation : relations) {
    if (std::find(own_load_.relations.begin(), own_load_.relations.end(), relation) == own_load_.relations.end())
      own_load_.relations.push_back(relation);
    if (std::find(end.counted.begin(), end.counted.end(), relation) != end.counted.end() &&
        std::find(own_load_.end.counted.begin(), own_load_.end.counted.end(), relation) == own_load_.end.counted.end())
      own_load_.end.counted.push_back(relation);
  }
  if (end.frequent_min_rows) own_load_.end.frequent_min_rows = end.frequent_min_rows;
  for (const std::string& relation : relations) {
    auto schema = stored_relation(**catalog, relation);
    if (!schema) return std::unexpected(schema.error());
    if (auto status = drop_secondary_indexes(*writer_, **schema); !status) return status;
    if (auto status = drop_frequent_value_index(*writer_, **schema); !status) return status;
    if (auto status = drop_kept_row_count(*writer_, relation); !status) return status;
    if (auto status = drop_case_indexes(*writer_, **schema); !status) return status;
    if (auto status = drop_change_counts(*writer_, relation); !status) return status;
    // Its rows come through imports, which note it too; noted here as well,
    // so that the load's scope stamps it whatever goes in.
    writer_->note_written(relation);
  }
  if (!deferred_autocheckpoint_) {
    defer_checkpoints();
    load_began_in_scope_ = deferred_autocheckpoint_.has_value();
  }
  // A load that begins while an earlier one's WAL drains keeps the
  // checkpoints deferred until it ends itself.
  draining_ = false;
  return {};
}

base::Result<Database::LoadEnded> Database::end_bulk_load() {
  std::lock_guard lock(writer_mutex_);
  auto built = finish_load(own_load_, /*wait_for_writer=*/true);
  // Whether or not it was all built: what is left, the record still says,
  // for the next open to finish.
  own_load_ = {};
  own_load_lock_.release();
  if (!built || !deferred_autocheckpoint_ || load_began_in_scope_) {
    restore_checkpoints();
    return built;
  }
  // The load's WAL holds about the whole graph. Handed back to SQLite now,
  // the next commit would copy all of it into the file on the writer; the
  // background thread copies it instead, and SQLite's own checkpoints
  // return once the WAL has started over (see on_wal_commit).
  draining_ = true;
  checkpointer_->request();
  return built;
}

base::Result<bool> Database::empty_wal() {
  WalCheckpointer* checkpointer = nullptr;
  {
    std::lock_guard lock(writer_mutex_);
    if (in_memory_ || !checkpointer_ || scope_open_) return false;
    checkpointer = checkpointer_.get();
  }
  // Without the writer's lock: a write meanwhile goes on, and its frames
  // are copied by a later checkpoint.
  checkpointer->wait_for_checkpoint();
  std::lock_guard lock(writer_mutex_);
  if (scope_open_) return false;
  int frames = -1;
  int copied = -1;
  const int code = sqlite3_wal_checkpoint_v2(writer_->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &frames, &copied);
  if (code == SQLITE_BUSY) return false;  // a reader stayed on older frames: the WAL stays as it is
  if (code != SQLITE_OK) return base::fail("truncating the WAL: {}", sqlite3_errmsg(writer_->handle()));
  return frames == 0;
}

std::optional<int> Database::autocheckpoint_setting() {
  auto pages = writer_->query("PRAGMA wal_autocheckpoint", {});
  if (!pages || pages->empty() || pages->front().empty()) return std::nullopt;
  return static_cast<int>(pages->front().front().as_int());
}

void Database::defer_checkpoints() {
  if (in_memory_) return;
  const std::optional<int> pages = autocheckpoint_setting();
  if (!pages) return;
  if (!checkpointer_) {
    // Without a thread of its own the load keeps checkpointing on the writer.
    try {
      checkpointer_ = std::make_unique<WalCheckpointer>(path_);
    } catch (const std::system_error&) {
      return;
    }
  }
  deferred_autocheckpoint_ = *pages;
  auto page_size = writer_->query("PRAGMA page_size", {});
  const std::int64_t page_bytes = page_size && !page_size->empty() && !page_size->front().empty()
                                      ? std::max<std::int64_t>(page_size->front().front().as_int(), 512)
                                      : 4096;
  wal_restart_frames_ = static_cast<int>(std::clamp<std::int64_t>(options_.wal_restart_bytes / page_bytes, 1, INT32_MAX));
  wal_restart_due_ = false;
  sqlite3_wal_hook(writer_->handle(), &Database::on_wal_commit, this);
}

void Database::restore_checkpoints() {
  if (!deferred_autocheckpoint_) return;
  if (checkpoints_stay_deferred_) {
    load_began_in_scope_ = false;
    draining_ = false;
    return;
  }
  // Installs SQLite's own hook again, in place of on_wal_commit.
  sqlite3_wal_autocheckpoint(writer_->handle(), *deferred_autocheckpoint_);
  deferred_autocheckpoint_.reset();
  load_began_in_scope_ = false;
  draining_ = false;
  wal_restart_due_ = false;
}

int Database::on_wal_commit(void* self, sqlite3*, const char*, int frames) {
  auto* db = static_cast<Database*>(self);
  if (!db->deferred_autocheckpoint_) return SQLITE_OK;
  const int threshold = *db->deferred_autocheckpoint_;
  // A WAL below the threshold after a drained load's commit has started
  // over: everything before it is in the file, so SQLite's own
  // checkpoints take over from here.
  if (db->draining_ && frames < threshold) {
    db->restore_checkpoints();
    return SQLITE_OK;
  }
  // The same threshold SQLite's own hook would have checkpointed at.
  if (threshold > 0 && frames >= threshold) db->checkpointer_->request();
  if (!db->draining_ && frames >= db->wal_restart_frames_) db->wal_restart_due_ = true;
  return SQLITE_OK;
}

int Database::writer_autocheckpoint_pages() {
  std::lock_guard lock(writer_mutex_);
  return autocheckpoint_setting().value_or(-1);
}

int Database::background_checkpoints() const { return checkpointer_ ? checkpointer_->completed() : 0; }

base::Status Database::build_secondary_index(const std::string& relation, std::string_view column) {
  auto body = [&]() -> base::Result<bool> {
    auto schema = stored_schema(*writer_, relation);
    if (!schema) return std::unexpected(schema.error());
    if (auto status = ensure_secondary_indexes(*writer_, **schema, column); !status)
      return std::unexpected(status.error());
    return true;
  };
  std::lock_guard lock(writer_mutex_);
  auto done = scope_held_here() ? body() : in_transaction(*writer_, scope_open_, "BEGIN IMMEDIATE", body);
  if (!done) return std::unexpected(done.error());
  return {};
}

base::Status Database::keep_row_counts(const std::vector<std::string>& relations) {
  auto body = [&]() -> base::Result<bool> {
    auto catalog = catalog_for(*writer_);
    if (!catalog) return std::unexpected(catalog.error());
    for (const std::string& relation : relations) {
      auto schema = stored_relation(**catalog, relation);
      if (!schema) return std::unexpected(schema.error());
      if (auto kept = keep_row_count(*writer_, **schema); !kept) return std::unexpected(kept.error());
    }
    return true;
  };
  std::lock_guard lock(writer_mutex_);
  auto done = scope_held_here() ? body() : in_transaction(*writer_, scope_open_, "BEGIN IMMEDIATE", body);
  if (!done) return std::unexpected(done.error());
  return {};
}

base::Status Database::forget_recorded_load() {
  auto body = [&]() -> base::Result<bool> {
    if (auto forgotten = forget_load(*writer_); !forgotten) return std::unexpected(forgotten.error());
    return true;
  };
  std::lock_guard lock(writer_mutex_);
  auto done = scope_held_here() ? body() : in_transaction(*writer_, scope_open_, "BEGIN IMMEDIATE", body);
  if (!done) return std::unexpected(done.error());
  return {};
}

base::Result<std::optional<std::int64_t>> Database::change_count(const std::string& counter) {
  return on_reading_connection([&](Connection& conn) { return datalog::change_count(conn, counter); });
}

base::Result<std::size_t> Database::build_frequent_value_index(const std::string& relation, std::size_t min_rows) {
  auto body = [&]() -> base::Result<std::size_t> {
    auto schema = stored_schema(*writer_, relation);
    if (!schema) return std::unexpected(schema.error());
    return datalog::build_frequent_value_index(*writer_, **schema, min_rows);
  };
  std::lock_guard lock(writer_mutex_);
  return scope_held_here() ? body() : in_transaction(*writer_, scope_open_, "BEGIN IMMEDIATE", body);
}

base::Result<std::optional<std::vector<std::string>>> Database::key_columns(const std::string& relation) {
  return on_reading_connection([&](Connection& conn) -> base::Result<std::optional<std::vector<std::string>>> {
    auto catalog = catalog_for(conn);
    if (!catalog) return std::unexpected(catalog.error());
    auto it = (*catalog)->find(relation);
    if (it == (*catalog)->end()) return std::optional<std::vector<std::string>>();
    std::vector<std::string> keys;
    for (std::size_t k = 0; k < it->second.key_count; ++k) keys.push_back(it->second.columns[k].name);
    return std::optional(std::move(keys));
  });
}

base::Status Database::rekey_relation(const std::string& relation, const std::vector<std::string>& keys) {
  auto body = [&]() -> base::Result<bool> {
    auto schema = stored_schema(*writer_, relation);
    if (!schema) return std::unexpected(schema.error());
    if (auto status = datalog::rekey_relation(*writer_, **schema, keys); !status)
      return std::unexpected(status.error());
    return true;
  };
  std::lock_guard lock(writer_mutex_);
  if (scope_held_here()) {
    auto done = body();
    if (!done) return std::unexpected(done.error());
    return {};
  }
  auto done = in_transaction(*writer_, scope_open_, "BEGIN IMMEDIATE", body);
  if (!done) return std::unexpected(done.error());
  // The whole copy went into the WAL: copied into the file now, once,
  // rather than by the background checkpoints beside the first writes.
  if (!in_memory_) (void)writer_->exec("PRAGMA wal_checkpoint(PASSIVE)");
  return {};
}

base::Result<bool> Database::ensure_value_column(const std::string& relation, const Column& column) {
  auto body = [&]() -> base::Result<bool> {
    auto catalog = catalog_for(*writer_);
    if (!catalog) return std::unexpected(catalog.error());
    auto it = (*catalog)->find(relation);
    if (it == (*catalog)->end() || it->second.column_index(column.name) >= 0) return false;
    if (auto status = add_value_column(*writer_, it->second, column); !status) return std::unexpected(status.error());
    return true;
  };
  // Read first on a reader: every opening after the first finds it there
  // and takes no write lock.
  auto present = on_reading_connection([&](Connection& conn) -> base::Result<bool> {
    auto catalog = catalog_for(conn);
    if (!catalog) return std::unexpected(catalog.error());
    auto it = (*catalog)->find(relation);
    return it == (*catalog)->end() || it->second.column_index(column.name) >= 0;
  });
  if (present && *present) return false;
  std::lock_guard lock(writer_mutex_);
  if (scope_held_here()) return body();
  return in_transaction(*writer_, scope_open_, "BEGIN IMMEDIATE", body);
}

base::Status Database::ensure_qualified_name_indexes() {
  auto missing = [&](Connection& conn) -> base::Result<bool> {
    auto catalog = catalog_for(conn);
    if (!catalog) return std::unexpected(catalog.error());
    for (const auto& [name, schema] : **catalog) {
      auto absent = qualified_name_index_missing(conn, schema);
      if (!absent) return std::unexpected(absent.error());
      if (*absent) return true;
      auto marked_absent = marked_text_index_missing(conn, schema);
      if (!marked_absent) return std::unexpected(marked_absent.error());
      if (*marked_absent) return true;
      auto includes_absent = include_name_index_missing(conn, schema);
      if (!includes_absent) return std::unexpected(includes_absent.error());
      if (*includes_absent) return true;
      auto cases_absent = case_indexes_missing(conn, schema);
      if (!cases_absent) return std::unexpected(cases_absent.error());
      if (*cases_absent) return true;
    }
    // Every counter: a store kept one before the other was added.
    for (const char* counter : {"includes", "header_includes"}) {
      auto counted = datalog::change_count(conn, counter);
      if (!counted) return std::unexpected(counted.error());
      if (!counted->has_value() && (*catalog)->contains("code_edge")) return true;
    }
    return false;
  };
  // Looked for on a reader first: a store that has it (every one made
  // since) takes no write lock.
  auto absent = on_reading_connection(missing);
  if (!absent) return std::unexpected(absent.error());
  if (!*absent) return {};
  auto body = [&]() -> base::Result<bool> {
    auto catalog = catalog_for(*writer_);
    if (!catalog) return std::unexpected(catalog.error());
    for (const auto& [name, schema] : **catalog) {
      if (auto status = ensure_qualified_name_index(*writer_, schema); !status) return std::unexpected(status.error());
      if (auto status = ensure_marked_text_index(*writer_, schema); !status) return std::unexpected(status.error());
      if (auto status = ensure_include_name_index(*writer_, schema); !status) return std::unexpected(status.error());
      if (auto status = ensure_case_indexes(*writer_, schema); !status) return std::unexpected(status.error());
    }
    for (const char* counter : {"includes", "header_includes"}) {
      auto counted = datalog::change_count(*writer_, counter);
      if (!counted) return std::unexpected(counted.error());
      if (*counted) continue;
      // Installs the triggers missing (the others are kept as they are).
      if (auto status = keep_change_counts(*writer_, **catalog); !status) return std::unexpected(status.error());
      break;
    }
    return true;
  };
  std::lock_guard lock(writer_mutex_);
  auto done = scope_held_here() ? body() : in_transaction(*writer_, scope_open_, "BEGIN IMMEDIATE", body);
  if (!done) return std::unexpected(done.error());
  return {};
}

Database::~Database() {
  {
    std::lock_guard lock(resident_mutex_);
    if (resident_walk_.joinable()) resident_walk_.join();
    resident_.reset();
  }
  {
    std::lock_guard lock(read_ahead_mutex_);
    read_ahead_.reset();
  }
  {
    std::lock_guard lock(cut_load_mutex_);
    cut_load_stopping_ = true;
  }
  cut_load_wake_.notify_all();
  if (cut_load_waiter_.joinable()) cut_load_waiter_.join();
}

std::vector<PageLookup> Database::lookups_for_rows(const std::string& relation,
                                                   const std::vector<std::vector<std::pair<std::string, Value>>>& rows) {
  std::vector<PageLookup> lookups;
  if (in_memory_ || snapshot_ || rows.empty()) return lookups;
  std::shared_ptr<const Catalog> catalog = catalog_as_last_read();
  if (!catalog) return lookups;
  auto schema = stored_relation(*catalog, relation);
  if (!schema) return lookups;
  for (const auto& row : rows)
    for (PageLookup& lookup : lookups_for_row(**schema, row)) lookups.push_back(std::move(lookup));
  return lookups;
}

void Database::read_ahead_writes(const std::string& relation,
                                 const std::vector<std::vector<std::pair<std::string, Value>>>& rows, bool first,
                                 const std::shared_ptr<LookupBatch>& batch) {
  std::vector<PageLookup> lookups = lookups_for_rows(relation, rows);
  if (!lookups.empty()) hand_to_read_ahead(std::move(lookups), first, batch);
}

void Database::read_ahead_writes_soon(const std::string& relation,
                                      const std::vector<std::vector<std::pair<std::string, Value>>>& rows,
                                      LeafUrgency urgency) {
  std::vector<PageLookup> lookups = lookups_for_rows(relation, rows);
  for (PageLookup& lookup : lookups) {
    lookup.before_all = true;
    lookup.urgency = urgency;
  }
  if (!lookups.empty()) hand_to_read_ahead(std::move(lookups), /*first=*/true, nullptr);
}

void Database::read_ahead_frequent_rows_joined(const std::string& relation, const std::string& joined,
                                               const std::string& from, const std::string& to,
                                               std::size_t most_values, const std::shared_ptr<LookupBatch>& batch) {
  if (in_memory_ || snapshot_) return;
  std::shared_ptr<const Catalog> catalog = catalog_as_last_read();
  if (!catalog) return;
  auto schema = stored_relation(*catalog, relation);
  auto joined_schema = stored_relation(*catalog, joined);
  if (!schema || !joined_schema) return;
  hand_to_read_ahead(lookups_for_frequent_rows_joined(**schema, **joined_schema, from, to, most_values),
                     /*first=*/false, batch);
}

std::shared_ptr<const Catalog> Database::catalog_as_last_read() {
  std::lock_guard lock(catalog_mutex_);
  return catalog_;
}

void Database::hand_to_read_ahead(std::vector<PageLookup> lookups, bool first,
                                  const std::shared_ptr<LookupBatch>& batch) {
  if (batch) {
    batch->add(lookups.size());
    for (PageLookup& lookup : lookups) lookup.batch = batch;
  }
  // The lock makes the read-ahead once; its queue locks for itself. Held
  // across the queueing too, it made every write's hand-off wait for every
  // other's, and right after an edit showed the workers' and the writers'
  // rests and flow rows all hand theirs over at once: on the Linux tree's
  // store beside others' builds a hand-off waited up to 20 ms there (p99
  // 10-12 ms), and a rest waiting in it saw the next edit come to its
  // worker only once through, which waited that long to be taken.
  WriteReadAhead* ahead = nullptr;
  {
    std::lock_guard lock(read_ahead_mutex_);
    if (!read_ahead_) read_ahead_ = std::make_unique<WriteReadAhead>(path_, options_.busy_timeout_ms, kReadAheadThreads);
    // (Made once and kept until the database closes, when no write hands
    // over any more.)
    ahead = read_ahead_.get();
  }
  if (first) ahead->read_ahead_first(std::move(lookups));
  else ahead->read_ahead(std::move(lookups));
}

void Database::read_ahead_rows_under(const std::string& relation, const std::string& column, const Value& value,
                                     const KeyRanges& ranges, const std::string& joined, const std::string& key_prefix,
                                     std::size_t spread) {
  if (in_memory_ || snapshot_) return;
  std::shared_ptr<const Catalog> catalog = catalog_as_last_read();
  if (!catalog) return;
  auto schema = stored_relation(*catalog, relation);
  if (!schema) return;
  const RelationSchema* joined_schema = nullptr;
  if (!joined.empty())
    if (auto found = stored_relation(*catalog, joined)) joined_schema = *found;
  std::vector<PageLookup> lookups =
      lookups_for_rows_under(**schema, column, value, ranges, joined_schema, key_prefix, spread);
  if (lookups.empty()) return;
  hand_to_read_ahead(std::move(lookups), /*first=*/true);
}

std::optional<Database::ReadAheadSchema> Database::read_ahead_schema(const std::string& relation) {
  if (in_memory_ || snapshot_) return std::nullopt;
  std::shared_ptr<const Catalog> catalog = catalog_as_last_read();
  if (!catalog) return std::nullopt;
  auto schema = stored_relation(*catalog, relation);
  if (!schema) return std::nullopt;
  return ReadAheadSchema{std::move(catalog), *schema};
}

void Database::read_ahead_insert_siblings(const std::string& relation, const std::string& column,
                                          const std::string& value, LeafUrgency urgency) {
  const auto found = read_ahead_schema(relation);
  if (!found) return;
  std::string index;
  for (const auto& [name, indexed] : secondary_index_columns(*found->schema))
    if (indexed == column) index = name;
  // The name as sqlite_schema holds it, without its quotes.
  index = std::string(schema_name(index));
  if (index.empty()) return;
  auto tree = kept_tree(index);
  if (!tree) return;
  hand_to_read_ahead(lookups_for_insert_siblings(tree->root, tree->page_size, value,
                                                 [held = tree->interior](std::uint32_t page) { return held->contains(page); },
                                                 urgency),
                     /*first=*/true);
}

void Database::read_ahead_key_range(const std::string& relation, const std::string& from, const std::string& to,
                                    LeafUrgency urgency) {
  if (in_memory_ || snapshot_) return;
  read_ahead_tree_range(std::string(schema_name(table_name(relation))), from, to, urgency);
}

void Database::read_ahead_joined_copies_range(const std::string& relation, const std::string& from,
                                              const std::string& to, LeafUrgency urgency) {
  const auto found = read_ahead_schema(relation);
  if (!found) return;
  for (const FrequentValueHint& hint : kFrequentValueHints)
    if (found->schema->name == hint.joined_relation)
      read_ahead_tree_range(std::string(schema_name(frequent_rows_join_index_name(hint))), from, to, urgency);
}

void Database::read_ahead_index_entries(const std::string& relation, const std::string& column,
                                        const std::string& value) {
  const auto found = read_ahead_schema(relation);
  if (!found) return;
  for (const auto& [name, indexed] : secondary_index_columns(*found->schema))
    // (Every key whose first column is `value` sorts below the value
    // with a NUL after it.)
    if (indexed == column)
      read_ahead_tree_range(std::string(schema_name(name)), value, value + std::string(1, '\0'), LeafUrgency::ReadFirst);
}

void Database::read_ahead_tree_range(const std::string& name, const std::string& from, const std::string& to,
                                     LeafUrgency urgency) {
  // Enough for the rows of a file of a few hundred symbols (a leaf holds
  // ~60 nodes), and its two ends' siblings.
  constexpr std::size_t kMostLeaves = 12;
  auto tree = kept_tree(name);
  if (!tree) return;
  hand_to_read_ahead(lookups_for_range_leaves(tree->root, tree->page_size, from, to,
                                              [held = tree->interior](std::uint32_t page) { return held->contains(page); },
                                              kMostLeaves, urgency),
                     /*first=*/true);
}

std::optional<Database::KeptTree> Database::kept_tree(const std::string& name) {
  KeptTree tree;
  {
    std::lock_guard lock(resident_roots_mutex_);
    if (auto found = resident_roots_.find(name); found != resident_roots_.end()) tree.root = found->second;
    tree.page_size = resident_page_size_;
  }
  if (tree.root == 0 || tree.page_size == 0) return std::nullopt;
  {
    std::unique_lock lock(resident_mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !resident_) return std::nullopt;
    tree.interior = resident_->held();
  }
  // (Before the first walk has kept anything, nothing tells a leaf.)
  if (!tree.interior || tree.interior->empty()) return std::nullopt;
  return tree;
}

void Database::keep_upper_pages_resident(const std::vector<std::pair<std::string, std::string>>& trees) {
  if (in_memory_ || snapshot_) return;
  std::shared_ptr<const Catalog> catalog = catalog_as_last_read();
  if (!catalog) return;
  std::vector<std::string> indexes;
  for (const auto& [relation, column] : trees) {
    auto schema = stored_relation(*catalog, relation);
    if (!schema) continue;
    // A row put into a relation's table goes into the copies of frequent
    // values' rows joined to it as well (their triggers): the copy and its
    // index on the join, small trees (2 MiB above the leaves on the whole
    // Linux tree) whose upper pages an edit's new node met cold.
    if (column.empty())
      for (const FrequentValueHint& hint : kFrequentValueHints)
        if ((**schema).name == hint.joined_relation) {
          indexes.push_back(frequent_rows_table_name(hint));
          indexes.push_back(frequent_rows_join_index_name(hint));
        }
    std::string index = column.empty() ? table_name(relation) : std::string();
    for (const auto& [name, indexed] : secondary_index_columns(**schema))
      if (!column.empty() && indexed == column) index = name;
    // The name as sqlite_schema holds it, without its quotes.
    index = std::string(schema_name(index));
    if (!index.empty()) indexes.push_back(std::move(index));
  }
  if (indexes.empty()) return;
  std::unique_lock lock(resident_mutex_, std::try_to_lock);
  // A walk being started or joined elsewhere: this one adds nothing.
  if (!lock.owns_lock()) return;
  bool added = false;
  for (std::string& index : indexes) added = resident_indexes_.insert(std::move(index)).second || added;
  // Checkpoints move interior pages into the file and splits of interior
  // pages make new ones, one in every few dozen leaf splits; a walk over
  // the kept pages (cached) takes milliseconds, but one per edit is far
  // more often than they change.
  constexpr auto kWalkEvery = std::chrono::seconds(30);
  const auto now = std::chrono::steady_clock::now();
  if (!added && resident_walked_ && now - *resident_walked_ < kWalkEvery) return;
  // A first walk on a busy disk reads each page it keeps: an edit never
  // waits for it.
  if (resident_walking_) return;
  if (resident_walk_.joinable()) resident_walk_.join();
  resident_walked_ = now;
  resident_walking_ = true;
  // Enough for the whole Linux tree's node table, its index on paths, its
  // index on names, the frequent targets' copy joined to the nodes and its
  // edge table (1,439, 765, 403, 132 and 2,710 pages of 16 KiB) with the
  // long keys' overflow pages among them (280), 90 MiB, and room for the
  // store to grow; a larger store keeps their upper levels, the lowest one
  // in part. (80 MiB had cut the node table's lowest interior level by a
  // quarter, the trees being walked in the order of their names: an edit
  // of a file under those pages read one more page cold before each leaf.)
  constexpr std::size_t kMostResidentBytes = std::size_t{128} << 20;
  if (!resident_) resident_ = std::make_unique<ResidentPages>(path_, kMostResidentBytes);
  std::vector<std::string> names(resident_indexes_.begin(), resident_indexes_.end());
  resident_walk_ = std::thread([this, names = std::move(names)] {
    // The roots and the page size as the store holds them now: an index
    // dropped and made again (a bulk load's end) has another root.
    auto read = on_reading_connection([&](Connection& conn) -> base::Result<std::pair<std::vector<std::uint32_t>, std::size_t>> {
      std::vector<std::uint32_t> roots;
      std::map<std::string, std::uint32_t> named;
      for (const std::string& name : names) {
        auto rows = conn.query("SELECT rootpage FROM sqlite_schema WHERE name = ?1", {Value(name)});
        if (!rows) return std::unexpected(rows.error());
        if (!rows->empty() && !rows->front().empty() && rows->front().front().is_int()) {
          roots.push_back(static_cast<std::uint32_t>(rows->front().front().as_int()));
          named[name] = roots.back();
        }
      }
      auto size = conn.query("PRAGMA page_size", {});
      if (!size) return std::unexpected(size.error());
      if (size->empty() || size->front().empty() || !size->front().front().is_int())
        return base::fail("no page size");
      const auto page_size = static_cast<std::size_t>(size->front().front().as_int());
      {
        std::lock_guard lock(resident_roots_mutex_);
        resident_roots_ = std::move(named);
        resident_page_size_ = page_size;
      }
      return std::pair{std::move(roots), page_size};
    });
    // Only a hint: a failed walk leaves what was kept before.
    if (read && !read->first.empty()) (void)resident_->keep(read->first, read->second);
    resident_walking_ = false;
  });
}

Database::ResidentCounts Database::resident_counts() {
  std::lock_guard lock(resident_mutex_);
  if (resident_walk_.joinable()) resident_walk_.join();
  if (!resident_) return {};
  const ResidentPages::Kept kept = resident_->kept();
  return {kept.pages, kept.bytes};
}

Database::ReadAheadCounts Database::read_ahead_counts() {
  std::lock_guard lock(read_ahead_mutex_);
  if (!read_ahead_) return {};
  read_ahead_->wait_idle();
  const WriteReadAhead::Counts counts = read_ahead_->counts();
  return {counts.run, counts.failed};
}

base::Status Database::refuse_write_to_snapshot() const {
  return base::fail("{} is open as a read-only snapshot: nothing may be written through it", path_);
}

bool Database::scope_held_here() const { return scope_open_ && scope_owner_ == std::this_thread::get_id(); }

std::unique_ptr<Connection> Database::take_reader() {
  {
    std::lock_guard lock(readers_mutex_);
    if (!idle_readers_.empty()) {
      auto conn = std::move(idle_readers_.back());
      idle_readers_.pop_back();
      return conn;
    }
  }
  // A reader never makes the file: the writer did as the database opened,
  // and a file removed while it was open (its cache folder cleared) made
  // anew here was an empty store that later reads answered from, and that
  // hid the removal from those who look for it.
  auto conn = Connection::open(path_, options_.busy_timeout_ms, options_.flush, /*create=*/false);
  if (!conn) return nullptr;
  note_reader_connection(conn->get());
  return std::move(*conn);
}

void Database::return_reader(std::unique_ptr<Connection> conn) {
  std::lock_guard lock(readers_mutex_);
  if (idle_readers_.size() < options_.max_idle_readers) idle_readers_.push_back(std::move(conn));
}

base::Result<std::shared_ptr<const Catalog>> Database::catalog_for(Connection& conn) {
  auto version = conn.query("PRAGMA schema_version", {});
  if (!version) return std::unexpected(version.error());
  std::int64_t v = version->empty() ? 0 : version->front().front().as_int();
  {
    std::lock_guard lock(catalog_mutex_);
    if (catalog_ && catalog_version_ == v) return catalog_;
  }
  auto loaded = load_catalog(conn);
  if (!loaded) return std::unexpected(loaded.error());
  auto shared = std::make_shared<const Catalog>(std::move(*loaded));
  std::lock_guard lock(catalog_mutex_);
  catalog_ = shared;
  catalog_version_ = v;
  return shared;
}

base::Result<std::shared_ptr<const RelationSchema>> Database::stored_schema(Connection& conn,
                                                                          const std::string& relation) {
  auto catalog = catalog_for(conn);
  if (!catalog) return std::unexpected(catalog.error());
  auto schema = stored_relation(**catalog, relation);
  if (!schema) return std::unexpected(schema.error());
  return std::shared_ptr<const RelationSchema>(*catalog, *schema);
}

base::Result<QueryResult> Database::run_script(std::string_view script, const Params& params, Mode mode,
                                               RunOptions options) {
  auto parsed = parse_script(script);
  if (!parsed) return std::unexpected(parsed.error());
  if (mode == Mode::ReadOnly) {
    if (auto status = check_read_only(*parsed); !status) return std::unexpected(status.error());
  }
  std::optional<std::chrono::steady_clock::time_point> deadline;
  auto now = std::chrono::steady_clock::now();
  if (options.timeout) deadline = now + *options.timeout;
  if (auto seconds = script_timeout(*parsed)) {
    auto bound = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(*seconds));
    if (!deadline || bound < *deadline) deadline = bound;
  }
  return run_parsed(*parsed, params, script_writes(*parsed), options.read_memory_bytes, deadline);
}

base::Result<QueryResult> Database::run_parsed(const Script& script, const Params& params, bool writes,
                                               std::int64_t read_memory_bytes,
                                               std::optional<std::chrono::steady_clock::time_point> deadline) {
  auto run_on = [&](Connection& conn) -> base::Result<QueryResult> {
    auto catalog = catalog_for(conn);
    if (!catalog) return std::unexpected(catalog.error());
    if (deadline) conn.set_deadline(*deadline);
    if (!writes) conn.set_memory_bound(read_memory_bytes);
    Executor executor(conn, **catalog, params, deadline);
    auto result = executor.run(script);
    conn.clear_deadline();
    conn.clear_memory_bound();
    return result;
  };

  if (writes) {
    if (snapshot_) return std::unexpected(refuse_write_to_snapshot().error());
    std::lock_guard lock(writer_mutex_);
    return in_transaction(*writer_, scope_open_, "BEGIN IMMEDIATE", [&] { return run_on(*writer_); });
  }
  // Only this thread's own scope (or the read snapshot) is open around a
  // read that runs inside it.
  return on_reading_connection([&](Connection& conn) {
    return in_transaction(conn, reads_nest(), "BEGIN", [&] { return run_on(conn); });
  });
}

base::Status Database::import_rows(const std::string& relation, const std::vector<std::string>& headers,
                                   const std::vector<Row>& rows) {
  return import_with(
      relation, [&](const RelationSchema& schema, WriteKind kind) { return check_rows(schema, kind, headers, rows); },
      [&](Connection& conn, const RelationSchema& schema, WriteKind kind, bool) {
        return write_rows(conn, schema, kind, headers, rows);
      });
}

base::Status Database::import_cells(const std::string& relation, const std::vector<std::string>& headers,
                                    std::span<const CellRef> cells) {
  return import_with(
      relation,
      [&](const RelationSchema& schema, WriteKind kind) { return check_cells(schema, kind, headers, cells); },
      [&](Connection& conn, const RelationSchema& schema, WriteKind kind, bool checked) {
        return write_cells(conn, schema, kind, headers, cells, checked);
      });
}

template <typename Check, typename Write>
base::Status Database::import_with(const std::string& relation, Check check, Write write) {
  bool remove = relation.starts_with("-");
  bool update = relation.starts_with("~");
  std::string name = remove || update ? relation.substr(1) : relation;
  if (snapshot_) return refuse_write_to_snapshot();
  std::lock_guard lock(writer_mutex_);
  WriteKind kind = remove ? WriteKind::Remove : update ? WriteKind::Update : WriteKind::Put;
  if (scope_held_here()) {
    // Inside a scope a savepoint per import would copy every page the
    // import touches into the statement journal (measured: most of a bulk
    // write's time). The rows are checked up front instead, so an import is
    // refused whole; a failure of SQLite itself past that point fails the
    // whole scope, which then rolls back rather than commit half an import.
    auto schema = stored_schema(*writer_, name);
    if (!schema) return std::unexpected(schema.error());
    if (auto status = check(**schema, kind); !status) return status;
    auto written = write(*writer_, **schema, kind, /*checked=*/true);
    if (!written) {
      scope_failure_ = written.error();
      return std::unexpected(written.error());
    }
    return {};
  }
  auto result = in_transaction(*writer_, scope_open_, "BEGIN IMMEDIATE", [&]() -> base::Result<std::int64_t> {
    auto schema = stored_schema(*writer_, name);
    if (!schema) return std::unexpected(schema.error());
    return write(*writer_, **schema, kind, /*checked=*/false);
  });
  if (!result) return std::unexpected(result.error());
  return {};
}

base::Status Database::backup(const std::string& path, bool flushed) {
  if (path.find('\0') != std::string::npos) return base::fail("failed to process a path");
  // Never over another file, as VACUUM INTO would refuse.
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) > 0)
    return base::fail("output file already exists");
  // SQLite's online backup copies the pages under one read transaction of
  // the reader: the same consistent snapshot VACUUM INTO writes, without
  // rebuilding every table and index (which took most of a graph copy).
  return on_reading_connection([&](Connection& conn) -> base::Status {
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail_with = [&](int code) -> base::Status {
      std::string message = target ? sqlite3_errmsg(target) : sqlite3_errstr(code);
      if (target) sqlite3_close(target);
      std::filesystem::remove(path, ec);
      return base::fail("backup to {} failed: {} ({})", path, message, sqlite3_errstr(code));
    };
    if (rc != SQLITE_OK) return fail_with(rc);
    sqlite3_exec(target, flushed ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_backup* copy = sqlite3_backup_init(target, "main", conn.handle(), "main");
    if (copy == nullptr) return fail_with(sqlite3_errcode(target));
    rc = sqlite3_backup_step(copy, -1);
    const int finished = sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE) return fail_with(rc);
    if (finished != SQLITE_OK) return fail_with(finished);
    rc = sqlite3_close(target);
    target = nullptr;
    if (rc != SQLITE_OK) return fail_with(rc);
    return {};
  });
}

base::Result<std::string> Database::write_stamp(const std::vector<std::string>& relations) {
  // Inside this thread's scope its writes are not stamped before the scope
  // commits: a stamp read now would name rows it does not describe. (Only
  // then is the writer looked at: another thread's scope, a whole bulk
  // load perhaps, must not hold up a reader of the stamp.)
  if (scope_held_here()) {
    std::lock_guard lock(writer_mutex_);
    for (const std::string& relation : relations)
      if (writer_->written_relations().contains(relation))
        return base::fail("'{}' has writes not committed yet in this thread's transaction scope", relation);
  }
  return on_reading_connection([&](Connection& conn) {
    return in_transaction(conn, reads_nest(), "BEGIN",
                          [&] { return read_write_stamp(conn, relations); });
  });
}

namespace {

// When the calling thread's transaction scope began, while edits are
// traced (a scope ends on the thread that opened it).
thread_local edit_trace::Clock::time_point scope_began{};

std::atomic<std::uint64_t> scopes_committed{0};
// Waiters on the next commit: the commit takes the mutex and wakes them
// only when one waits, so a write with no waiter pays one atomic load.
std::atomic<std::size_t> commit_waiters{0};
std::mutex commit_wait_mutex;
std::condition_variable commit_waited;

void count_scope_commit() { scopes_committed.fetch_add(1, std::memory_order_seq_cst); }
// Once the writer is let go: a waiter woken on the committing thread's
// processor would otherwise run while that thread still holds it, and the
// next write waits for both.
void wake_commit_waiters() {
  if (commit_waiters.load(std::memory_order_seq_cst) == 0) return;
  { std::lock_guard lock(commit_wait_mutex); }
  commit_waited.notify_all();
}

void note_scope_end() {
  edit_trace::note_span("write transaction", std::exchange(scope_began, {}));
}

}  // namespace

std::uint64_t scope_commits() { return scopes_committed.load(std::memory_order_acquire); }

bool wait_for_scope_commit(std::uint64_t seen, std::chrono::steady_clock::duration limit) {
  std::unique_lock lock(commit_wait_mutex);
  commit_waiters.fetch_add(1, std::memory_order_seq_cst);
  const bool committed = commit_waited.wait_for(
      lock, limit, [&] { return scopes_committed.load(std::memory_order_seq_cst) != seen; });
  commit_waiters.fetch_sub(1, std::memory_order_seq_cst);
  return committed;
}

base::Result<Transaction> Database::begin_transaction() {
  edit_trace::mark(edit_trace::Stage::LockAsked);
  writers_waiting_.fetch_add(1, std::memory_order_acq_rel);
  writer_mutex_.lock();
  writers_waiting_.fetch_sub(1, std::memory_order_acq_rel);
  return open_scope_with_writer_held();
}

base::Result<std::optional<Transaction>> Database::begin_transaction_unless(const std::function<bool()>& give_way) {
  constexpr auto kLookAgain = std::chrono::microseconds(200);
  edit_trace::mark(edit_trace::Stage::LockAsked);
  while (!writer_mutex_.try_lock()) {
    if (give_way && give_way()) return std::optional<Transaction>();
    std::this_thread::sleep_for(kLookAgain);
  }
  auto scope = open_scope_with_writer_held();
  if (!scope) return std::unexpected(scope.error());
  return std::optional<Transaction>(std::move(*scope));
}

base::Result<Transaction> Database::open_scope_with_writer_held() {
  edit_trace::mark(edit_trace::Stage::LockHeld);
  scope_began = edit_trace::now_if_enabled();
  if (scope_open_) {
    writer_mutex_.unlock();
    return base::fail("a transaction scope is already open on this database");
  }
  if (snapshot_) {
    writer_mutex_.unlock();
    return std::unexpected(refuse_write_to_snapshot().error());
  }
  // A load's WAL past its limit: one checkpoint first, so that this
  // transaction's write starts the WAL over.
  if (wal_restart_due_ && deferred_autocheckpoint_ && checkpointer_) {
    wal_restart_due_ = false;
    checkpointer_->wait_for_checkpoint();
  }
  if (auto status = writer_->exec("BEGIN IMMEDIATE"); !status) {
    writer_mutex_.unlock();
    return std::unexpected(status.error());
  }
  writer_->written_relations().clear();
  scope_open_ = true;
  scope_owner_ = std::this_thread::get_id();
  edit_trace::mark(edit_trace::Stage::Begun);
  return Transaction(this);
}

void Database::let_waiting_writers_in(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (writers_waiting_.load(std::memory_order_acquire) > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

Transaction::Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }

Transaction::~Transaction() { rollback(); }

base::Status Transaction::commit() {
  if (!db_) return base::fail("the transaction scope has already ended");
  Database* db = db_;
  edit_trace::mark(edit_trace::Stage::Written);
  base::Status status;
  if (db->scope_failure_) {
    (void)db->writer_->exec("ROLLBACK");
    status = base::fail("the transaction scope was rolled back after a failed write: {}",
                        db->scope_failure_->message());
  } else {
    status = stamp_written_relations(*db->writer_);
    if (status) status = db->writer_->exec("COMMIT");
    if (!status) (void)db->writer_->exec("ROLLBACK");
    else count_scope_commit();
  }
  db->writer_->written_relations().clear();
  // A load whose first scope rolled back left nothing to finish.
  if (status) db->load_began_in_scope_ = false;
  else if (db->load_began_in_scope_) db->restore_checkpoints();
  db->scope_failure_.reset();
  db_ = nullptr;
  db->scope_open_ = false;
  note_scope_end();
  db->writer_mutex_.unlock();
  edit_trace::mark(edit_trace::Stage::Committed);
  if (status) wake_commit_waiters();
  return status;
}

base::Status Transaction::commit_and_go_on() {
  if (!db_) return base::fail("the transaction scope has already ended");
  Database* db = db_;
  if (db->load_began_in_scope_) return base::fail("a bulk load's scope commits once");
  // (A scope whose write failed rolls back as it ends, not here.)
  if (db->scope_failure_)
    return base::fail("the transaction scope was rolled back after a failed write: {}", db->scope_failure_->message());
  edit_trace::mark(edit_trace::Stage::Written);
  if (auto stamped = stamp_written_relations(*db->writer_); !stamped) return stamped;
  if (auto committed = db->writer_->exec("COMMIT"); !committed) return committed;
  count_scope_commit();
  db->writer_->written_relations().clear();
  note_scope_end();
  edit_trace::mark(edit_trace::Stage::Committed);
  wake_commit_waiters();
  scope_began = edit_trace::now_if_enabled();
  if (auto begun = db->writer_->exec("BEGIN IMMEDIATE"); !begun) {
    db_ = nullptr;
    db->scope_open_ = false;
    note_scope_end();
    db->writer_mutex_.unlock();
    return begun;
  }
  return {};
}

void Transaction::rollback() {
  if (!db_) return;
  Database* db = db_;
  (void)db->writer_->exec("ROLLBACK");
  db->writer_->written_relations().clear();
  if (db->load_began_in_scope_) db->restore_checkpoints();
  db->scope_failure_.reset();
  db_ = nullptr;
  db->scope_open_ = false;
  note_scope_end();
  db->writer_mutex_.unlock();
}

}  // namespace datalog
