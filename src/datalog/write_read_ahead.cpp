// WriteReadAhead: see write_read_ahead.h.
#include "datalog/write_read_ahead.h"

#include <algorithm>
#include <map>
#include <utility>

#include <fmt/format.h>
#include <sqlite3.h>

#include "datalog/connection.h"
#include "datalog/frequent_value_hints.h"
#include "datalog/insert_siblings.h"

namespace datalog {

namespace {

// More than a few writes' worth waiting means the threads are behind (a
// stalled disk): what waits longest is what no write needs any more.
constexpr std::size_t kQueueKept = 256;

// Enough for the leaves an edit's first commit reads and enters (its
// entries in the index on paths and their neighbours, the new row's leaves
// of the node table and of the frequent targets' copy: 6-14 for most files)
// in one round of cold reads rather than two or three.
constexpr std::size_t kBeforeAllThreads = 12;

// Walks read only pages kept in memory, a few microseconds each: two
// threads take every edit's at once.
constexpr std::size_t kWalkThreads = 2;

// Of the threads, those the queue behind may take at once (see run).
constexpr std::size_t kMostQueuedRunning = 8;

// More entries than a leaf of 16 KB holds of an index on a path or a name
// beside its key (about 110 bytes each): a scan of that many from a leaf's
// edge reaches into the next leaf whatever the place it starts at.
constexpr int kLeafOfEntries = 160;

const Value* given(const std::vector<std::pair<std::string, Value>>& columns, std::string_view name) {
  for (const auto& [column, value] : columns)
    if (column == name) return &value;
  return nullptr;
}

}  // namespace

std::vector<PageLookup> lookups_for_row(const RelationSchema& schema,
                                        const std::vector<std::pair<std::string, Value>>& columns) {
  std::vector<PageLookup> lookups;
  const std::string table = table_name(schema.name);
  // The table's own leaf at the key, or at the first of the rows under
  // the leading key columns given (an edge's source alone: where a node's
  // edges begin).
  std::vector<Value> key;
  std::string where;
  for (std::size_t at = 0; at < schema.key_count; ++at) {
    const Value* value = given(columns, schema.columns[at].name);
    if (value == nullptr) break;
    where += fmt::format("{}{} = ?{}", key.empty() ? "" : " AND ", column_name(schema.columns[at].name), key.size() + 1);
    key.push_back(*value);
  }
  const bool whole_key = key.size() == schema.key_count;
  if (!key.empty())
    lookups.push_back({fmt::format("SELECT 1 FROM {} WHERE {}{}", table, where, whole_key ? "" : " LIMIT 1"), key});
  if (!whole_key) key.clear();
  // Each secondary index's leaf at the value; with a single key the entry
  // sits among the value's others by key, so the lookup starts there (a
  // common name's entries span many leaves).
  for (const auto& [index, column] : secondary_index_columns(schema)) {
    const Value* value = given(columns, column);
    if (value == nullptr) continue;
    if (key.size() == 1)
      lookups.push_back({fmt::format("SELECT 1 FROM {} INDEXED BY {} WHERE {} = ?1 AND {} >= ?2 LIMIT 1", table, index,
                                     column_name(column), column_name(schema.columns[0].name)),
                         {*value, key.front()}});
    else
      lookups.push_back(
          {fmt::format("SELECT 1 FROM {} INDEXED BY {} WHERE {} = ?1 LIMIT 1", table, index, column_name(column)),
           {*value}});
  }
  // The copies of frequent values' rows joined to this relation by its
  // key: its insert's trigger updates them through their index on the join.
  if (key.size() == 1)
    for (const FrequentValueHint& hint : kFrequentValueHints)
      if (schema.name == hint.joined_relation)
        lookups.push_back({fmt::format("SELECT 1 FROM \"{}\" WHERE {} = ?1 LIMIT 1", frequent_rows_table_name(hint),
                                       column_name(hint.join_column)),
                           {key.front()},
                           frequent_rows_table_name(hint)});
  return lookups;
}

std::vector<PageLookup> lookups_for_rows_under(const RelationSchema& schema, const std::string& column,
                                               const Value& value, const KeyRanges& ranges,
                                               const RelationSchema* joined, const std::string& key_prefix,
                                               std::size_t spread) {
  if (schema.key_count != 1 || schema.columns.empty()) return {};
  std::string index;
  for (const auto& [name, indexed] : secondary_index_columns(schema))
    if (indexed == column) index = name;
  if (index.empty()) return {};
  const std::string table = table_name(schema.name);
  const std::string key = column_name(schema.columns[0].name);
  std::string joined_table, joined_key;
  if (joined != nullptr && !joined->columns.empty()) {
    joined_table = table_name(joined->name);
    joined_key = column_name(joined->columns[0].name);
  }
  std::vector<PageLookup> lookups;
  // Each key looked up alone: side by side on the threads, where one
  // statement over them all reads their leaves one after the other.
  auto point_lookups = [table, key, joined_table, joined_key, spread](const std::vector<Row>& rows) {
    std::vector<PageLookup> next;
    const std::size_t count = std::min(spread, rows.size());
    for (std::size_t at = 0; at < count; ++at) {
      const Row& row = rows[at * rows.size() / count];
      if (row.empty()) continue;
      next.push_back({fmt::format("SELECT 1 FROM {} WHERE {} = ?1", table, key), {row[0]}});
      if (!joined_table.empty())
        next.push_back({fmt::format("SELECT 1 FROM {} WHERE {} = ?1 LIMIT 1", joined_table, joined_key), {row[0]}});
    }
    return next;
  };
  // The ranges first: the write's first reads, and the head of the chain
  // their keys' lookups follow (the scans beside hold a thread for two or
  // three cold reads each).
  for (const auto& [above, below] : ranges) {
    // In the index's order, the key's within the value's entries.
    std::string sql = fmt::format("SELECT {} FROM {} INDEXED BY {} WHERE {} = ?1", key, table, index, column_name(column));
    std::vector<Value> params{value};
    if (above) {
      sql += fmt::format(" AND {} >= ?{}", key, params.size() + 1);
      params.emplace_back(*above);
    }
    if (below) {
      sql += fmt::format(" AND {} < ?{}", key, params.size() + 1);
      params.emplace_back(*below);
    }
    lookups.push_back({std::move(sql), std::move(params), {}, point_lookups});
  }
  // The value's entries the ranges leave out lie between them, in leaves
  // no range reads; a new row's entry that fills the last leaf of a range
  // before them, or the first after, has SQLite read the leaf on the other
  // side of the gap (most of the path index's cold leaves an edit's insert
  // read that nothing had read before). A leaf's worth of entries into the
  // gap from either side reaches it.
  for (std::size_t at = 0; at + 1 < ranges.size(); ++at) {
    const std::optional<std::string>& gap_from = ranges[at].second;
    const std::optional<std::string>& gap_to = ranges[at + 1].first;
    if (!gap_from || !gap_to) continue;
    auto into_gap = [&](const char* compared, const char* order, const std::string& bound) {
      lookups.push_back({fmt::format("SELECT count(*) FROM (SELECT 1 FROM {} INDEXED BY {} WHERE {} = ?1 AND {} {} ?2 "
                                     "ORDER BY {}{} LIMIT {})",
                                     table, index, column_name(column), key, compared, key, order, kLeafOfEntries),
                         {value, Value(bound)}});
    };
    into_gap(">=", "", *gap_from);
    into_gap("<", " DESC", *gap_to);
  }
  // (A key below every row under the prefix still leads to their leaf.)
  if (!joined_table.empty() && !key_prefix.empty())
    lookups.push_back(
        {fmt::format("SELECT 1 FROM {} WHERE {} >= ?1 LIMIT 1", joined_table, joined_key), {Value(key_prefix)}});
  // A new row's entry that fills its leaf has SQLite share the entries out
  // with the leaf's neighbours, read one after the other inside the insert
  // (two cold reads of each tree it enters): the leaves next to the
  // value's entries, reached by passing a leaf's worth of entries either
  // side of them, and next to the rows under the key prefix.
  auto beside = [&](const std::string& through, const std::string& where, const std::string& order, Value bound) {
    lookups.push_back({fmt::format("SELECT count(*) FROM (SELECT 1 FROM {}{} WHERE {} ORDER BY {} LIMIT {})", table,
                                   through, where, order, kLeafOfEntries),
                       {std::move(bound)}});
  };
  const std::string indexed = column_name(column);
  const std::string through_index = fmt::format(" INDEXED BY {}", index);
  beside(through_index, fmt::format("{} > ?1", indexed), indexed, value);
  beside(through_index, fmt::format("{} < ?1", indexed), indexed + " DESC", value);
  if (!key_prefix.empty()) {
    // Every key under the prefix sorts below it with its last byte raised.
    std::string past = key_prefix;
    past.back() = static_cast<char>(past.back() + 1);
    beside("", fmt::format("{} >= ?1", key), key, Value(past));
    beside("", fmt::format("{} < ?1", key), key + " DESC", Value(key_prefix));
  }
  // The copies of frequent values' rows joined to the relation by its key,
  // where the prefix's rows begin: a new row's insert updates them there.
  if (!key_prefix.empty())
    for (const FrequentValueHint& hint : kFrequentValueHints)
      if (schema.name == hint.joined_relation)
        lookups.push_back({fmt::format("SELECT 1 FROM \"{}\" WHERE {} >= ?1 LIMIT 1", frequent_rows_table_name(hint),
                                       column_name(hint.join_column)),
                           {Value(key_prefix)},
                           frequent_rows_table_name(hint)});
  return lookups;
}

std::vector<PageLookup> lookups_for_frequent_rows_joined(const RelationSchema& relation, const RelationSchema& joined,
                                                         const std::string& from, const std::string& to,
                                                         std::size_t most_values) {
  std::vector<PageLookup> lookups;
  if (joined.key_count != 1 || relation.key_count == 0) return lookups;
  const FrequentValueHint* hint = frequent_value_hint(relation);
  if (hint == nullptr || joined.name != hint->joined_relation) return lookups;
  std::vector<std::string> keys;
  std::size_t value_at = relation.key_count;
  for (std::size_t at = 0; at < relation.key_count; ++at) {
    keys.push_back(relation.columns[at].name);
    if (keys.back() == hint->column) value_at = at;
  }
  if (value_at == relation.key_count) return lookups;
  const std::string copy = fmt::format("\"{}\"", frequent_rows_table_name(*hint));
  std::string selected, at_key;
  for (std::size_t at = 0; at < keys.size(); ++at) {
    selected += fmt::format("{}{}", at ? ", " : "", column_name(keys[at]));
    at_key += fmt::format("{}{} = ?{}", at ? " AND " : "", column_name(keys[at]), at + 1);
  }
  std::string copy_leaf = fmt::format("SELECT {} FROM {} WHERE {}", column_name(hint->covered), copy, at_key);
  auto at_values = [copy, copy_leaf, value_at, most_values, width = keys.size()](const std::vector<Row>& rows,
                                                                                const std::string& index_leaf) {
    // The rows come by the join's key; the first and the last of each
    // value's among them reach its leaves (a file's rows of one value are
    // next to each other in both trees, in one leaf or two).
    std::map<std::string, std::pair<const Row*, const Row*>> ends;
    for (const Row& row : rows) {
      if (row.size() != width || !row[value_at].is_string()) continue;
      auto [it, added] = ends.try_emplace(row[value_at].as_string(), &row, &row);
      if (!added) it->second.second = &row;
    }
    std::vector<PageLookup> next;
    std::size_t values = 0;
    for (const auto& [value, first_last] : ends) {
      if (++values > most_values) break;
      for (const Row* row : {first_last.first, first_last.second}) {
        next.push_back({copy_leaf, *row, std::string(copy.substr(1, copy.size() - 2))});
        if (!index_leaf.empty()) next.push_back({index_leaf, *row});
        if (first_last.first == first_last.second) break;
      }
    }
    return next;
  };
  const std::string scan = fmt::format("SELECT {} FROM {} INDEXED BY \"{}\" WHERE {} >= ?1 AND {} < ?2", selected, copy,
                                       frequent_rows_join_index_name(*hint), column_name(hint->join_column),
                                       column_name(hint->join_column));
  // On the read-ahead's own connection: the index's condition (which its
  // lookups name for SQLite to take it; none asked without it), then the
  // copy's rows of the range. (A pool reader gives way to edits in flight,
  // and the write waiting here had waited for it.)
  PageLookup lookup;
  lookup.direct = [hint, scan, from, to, at_key, at_values,
                   table = table_name(relation.name)](Connection& conn) -> std::vector<PageLookup> {
    auto rows = conn.query(scan, {Value(from), Value(to)});
    if (!rows) return {};
    auto condition = frequent_index_condition(conn, *hint);
    std::string index_leaf;
    if (condition && *condition)
      index_leaf = fmt::format("SELECT 1 FROM {} INDEXED BY \"{}\" WHERE {} AND ({})", table, frequent_index_name(*hint),
                               at_key, **condition);
    return at_values(*rows, index_leaf);
  };
  lookups.push_back(std::move(lookup));
  return lookups;
}

namespace {

// A page of the connection's main file read as SQLite reads it (its file
// system's read, where the page cache may serve it): a hint, so a short
// read or a failure is nothing.
std::optional<std::string> read_page(sqlite3_file* file, std::size_t page_size, std::uint32_t page) {
  if (file == nullptr || file->pMethods == nullptr || page == 0) return std::nullopt;
  std::string bytes(page_size, '\0');
  const int rc = file->pMethods->xRead(file, bytes.data(), static_cast<int>(page_size),
                                       static_cast<sqlite3_int64>(page - 1) * static_cast<sqlite3_int64>(page_size));
  if (rc != SQLITE_OK) return std::nullopt;
  return bytes;
}

}  // namespace

namespace {

// Each leaf read by its number on a thread of its own, before all else.
std::vector<PageLookup> leaf_reads(const std::vector<std::uint32_t>& leaves, std::size_t page_size,
                                   LeafUrgency urgency) {
  std::vector<PageLookup> next;
  for (std::uint32_t leaf : leaves) {
    PageLookup read;
    read.before_all = true;
    read.urgency = urgency;
    read.direct = [leaf, page_size](Connection& reader) -> std::vector<PageLookup> {
      sqlite3_file* own = nullptr;
      if (sqlite3_file_control(reader.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &own) == SQLITE_OK)
        (void)read_page(own, page_size, leaf);
      return {};
    };
    next.push_back(std::move(read));
  }
  return next;
}

}  // namespace

std::vector<PageLookup> lookups_for_range_leaves(std::uint32_t root, std::size_t page_size, const std::string& from,
                                                 const std::string& to, std::function<bool(std::uint32_t)> interior,
                                                 std::size_t most, LeafUrgency urgency) {
  PageLookup walk;
  walk.before_all = true;
  walk.walk = true;
  walk.urgency = urgency;
  walk.direct = [=, interior = std::move(interior)](Connection& conn) -> std::vector<PageLookup> {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(conn.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr)
      return {};
    return leaf_reads(leaves_of_range([&](std::uint32_t page) { return read_page(file, page_size, page); }, root, from,
                                      to, interior, most),
                      page_size, urgency);
  };
  return {std::move(walk)};
}

std::vector<PageLookup> lookups_for_insert_siblings(std::uint32_t root, std::size_t page_size,
                                                    const std::string& first_column,
                                                    std::function<bool(std::uint32_t)> interior,
                                                    LeafUrgency urgency) {
  PageLookup walk;
  walk.before_all = true;
  walk.walk = true;
  walk.urgency = urgency;
  walk.direct = [root, page_size, first_column, urgency,
                 interior = std::move(interior)](Connection& conn) -> std::vector<PageLookup> {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(conn.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr)
      return {};
    const InsertLeaves leaves = leaves_an_insert_may_read(
        [&](std::uint32_t page) { return read_page(file, page_size, page); }, root, first_column, interior);
    // The leaves beside first (no lookup by key reaches them), then those
    // the entries lie in, which the lookups by key read too (a thread
    // joins a read under way).
    std::vector<std::uint32_t> wanted = leaves.beside;
    wanted.insert(wanted.end(), leaves.landing.begin(), leaves.landing.end());
    return leaf_reads(wanted, page_size, urgency);
  };
  return {std::move(walk)};
}

void LookupBatch::add(std::size_t lookups) {
  std::lock_guard lock(mutex_);
  pending_ += lookups;
}

void LookupBatch::done() {
  std::lock_guard lock(mutex_);
  if (pending_ > 0 && --pending_ == 0) done_.notify_all();
}

bool LookupBatch::wait(std::chrono::milliseconds most, const std::function<bool()>& stop) {
  // Asked this often: a stop is another edit asking for the writer, which
  // the waiting write holds nothing of.
  constexpr auto kLookEvery = std::chrono::milliseconds(2);
  const auto until = std::chrono::steady_clock::now() + most;
  std::unique_lock lock(mutex_);
  while (pending_ > 0) {
    if (stop) {
      // (Asked without the batch's lock: the readers finish meanwhile.)
      lock.unlock();
      const bool stopped = stop();
      lock.lock();
      if (stopped && pending_ > 0) break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) break;
    done_.wait_until(lock, std::min(until, now + kLookEvery), [&] { return pending_ == 0; });
  }
  if (pending_ == 0) return true;
  cancelled_.store(true, std::memory_order_relaxed);
  return false;
}

WriteReadAhead::WriteReadAhead(std::string path, int busy_timeout_ms, std::size_t threads)
    : path_(std::move(path)), busy_timeout_ms_(busy_timeout_ms), thread_count_(std::max<std::size_t>(1, threads)) {}

WriteReadAhead::~WriteReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    drop_all(queue_);
    drop_all(first_);
    drop_all(before_all_);
    drop_all(walks_);
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  for (std::thread& thread : before_all_threads_) thread.join();
  for (std::thread& thread : walk_threads_) thread.join();
}

void WriteReadAhead::drop_all(std::deque<PageLookup>& lookups) {
  for (PageLookup& lookup : lookups)
    if (lookup.batch) lookup.batch->done();
  lookups.clear();
}

void WriteReadAhead::drop_beyond_kept(std::deque<PageLookup>& lookups, bool oldest_first) {
  while (lookups.size() > kQueueKept) {
    PageLookup& dropped = oldest_first ? lookups.front() : lookups.back();
    if (dropped.batch) dropped.batch->done();
    if (oldest_first) lookups.pop_front();
    else lookups.pop_back();
  }
}

void WriteReadAhead::queue_before_all(PageLookup lookup) {
  if (lookup.walk) {
    walks_.push_back(std::move(lookup));
    drop_beyond_kept(walks_, /*oldest_first=*/true);
    return;
  }
  auto at = std::find_if(before_all_.begin(), before_all_.end(),
                         [&](const PageLookup& waiting) { return waiting.urgency > lookup.urgency; });
  before_all_.insert(at, std::move(lookup));
  // (Past what is kept, the least urgent go, the newest of them first.)
  drop_beyond_kept(before_all_, /*oldest_first=*/false);
}

void WriteReadAhead::read_ahead(std::vector<PageLookup> lookups) { queue(std::move(lookups), false); }

void WriteReadAhead::read_ahead_first(std::vector<PageLookup> lookups) { queue(std::move(lookups), true); }

void WriteReadAhead::queue(std::vector<PageLookup> lookups, bool first) {
  if (lookups.empty()) return;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      for (PageLookup& lookup : lookups)
        if (lookup.batch) lookup.batch->done();
      return;
    }
    for (auto it = lookups.begin(); it != lookups.end();)
      if (it->before_all || it->walk) {
        queue_before_all(std::move(*it));
        it = lookups.erase(it);
      } else {
        ++it;
      }
    if (first) {
      // The newest edit's first: what an older one left waiting is past use.
      first_.insert(first_.begin(), std::make_move_iterator(lookups.begin()), std::make_move_iterator(lookups.end()));
      drop_beyond_kept(first_, /*oldest_first=*/false);
    } else {
      for (PageLookup& lookup : lookups) queue_.push_back(std::move(lookup));
      drop_beyond_kept(queue_, /*oldest_first=*/true);
    }
    // Threads start as lookups first need them, up to the bound: a store
    // that never writes a new row has none.
    // (An edit's first reads bring more behind them: every thread then.)
    const std::size_t wanted =
        first ? thread_count_
              : std::min(thread_count_, queue_.size() + first_.size() + before_all_.size() + walks_.size());
    while (threads_.size() < wanted) {
      try {
        threads_.emplace_back([this, at = threads_.size()] { run(at, Takes::Any); });
      } catch (const std::system_error&) {
        break;  // no thread: the writes read as they always did
      }
    }
    // A few threads of their own for the reads by page number: on a busy
    // disk an edit's lookups by key fill every other thread within a few
    // ms, most of them waiting on the same cold pages, and those reads came
    // one after the other on whichever thread freed first.
    const bool by_number = !before_all_.empty() || !walks_.empty();
    while (by_number && before_all_threads_.size() < kBeforeAllThreads) {
      try {
        before_all_threads_.emplace_back([this, at = before_all_threads_.size()] { run(at, Takes::EditLeaves); });
      } catch (const std::system_error&) {
        break;
      }
    }
    while (!walks_.empty() && walk_threads_.size() < kWalkThreads) {
      try {
        walk_threads_.emplace_back([this, at = walk_threads_.size()] { run(at, Takes::Walks); });
      } catch (const std::system_error&) {
        break;
      }
    }
    if (threads_.empty() && before_all_threads_.empty() && walk_threads_.empty()) {
      drop_all(queue_);
      drop_all(first_);
      drop_all(before_all_);
      drop_all(walks_);
    }
  }
  wake_.notify_all();
}

void WriteReadAhead::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] {
    return (queue_.empty() && first_.empty() && before_all_.empty() && walks_.empty() && running_ == 0) || stopping_;
  });
}

WriteReadAhead::Counts WriteReadAhead::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

void WriteReadAhead::run(std::size_t, Takes takes) {
  std::unique_ptr<Connection> conn;
  bool opened = false;
  std::unique_lock lock(mutex_);
  for (;;) {
    // Lookups of the queue behind (a write's that is not an edit's own
    // first reads) take a few threads at most: on a busy disk they held
    // every thread for tens of ms while the next edit's own reads waited.
    auto queued_may_run = [&] { return !queue_.empty() && queued_running_ < kMostQueuedRunning; };
    // The threads of the reads by number take the rest's leaves (the least
    // urgent, last in their queue) no more than the lookups by key do.
    auto edit_leaf_waits = [&] { return !before_all_.empty() && before_all_.front().urgency != LeafUrgency::Later; };
    wake_.wait(lock, [&] {
      if (stopping_ || !walks_.empty()) return true;
      if (takes == Takes::Walks) return false;
      if (edit_leaf_waits()) return true;
      return takes == Takes::Any && (!before_all_.empty() || !first_.empty() || queued_may_run());
    });
    if (stopping_) return;
    const bool queued = walks_.empty() && before_all_.empty() && first_.empty();
    std::deque<PageLookup>& from = !walks_.empty()       ? walks_
                                   : !before_all_.empty() ? before_all_
                                   : !first_.empty()      ? first_
                                                          : queue_;
    PageLookup lookup = std::move(from.front());
    from.pop_front();
    ++running_;
    if (queued) ++queued_running_;
    lock.unlock();
    if (!opened) {
      opened = true;
      if (auto made = Connection::open(path_, busy_timeout_ms_, /*flush=*/true, /*create=*/false)) {
        conn = std::move(*made);
        (void)conn->exec("PRAGMA query_only=1");
        // Its lookups are for the system's page cache, and its own is
        // dropped at every other connection's commit anyway: 16 pages
        // hold the longest of them, a walk from the root and a leaf's
        // worth past it (32 threads, 8 MiB at most).
        (void)conn->exec("PRAGMA cache_size=-256");
      }
    }
    // (A failure, an index not built yet among them, leaves the write to
    // read the page itself.)
    // (A lookup whose write has stopped waiting for it is dropped unread.)
    const bool wanted = !lookup.batch || !lookup.batch->cancelled();
    std::vector<PageLookup> next;
    auto read = !wanted || (lookup.direct && conn) ? base::Result<std::vector<Row>>(std::vector<Row>{})
                : conn                              ? conn->query(lookup.sql, lookup.params)
                                                    : base::Result<std::vector<Row>>(base::fail("no reader"));
    if (wanted && lookup.direct && conn) next = lookup.direct(*conn);
    bool failed = !read;
    // (A table a store may lack, not built there: nothing to read.)
    if (failed && conn && !lookup.table_may_be_absent.empty()) {
      auto present = conn->query("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1",
                                 {Value(lookup.table_may_be_absent)});
      failed = !present || !present->empty();
    }
    if (read && lookup.then && wanted) next = lookup.then(*read);
    // (The lookups its rows brought count in its batch before it is done.)
    if (lookup.batch) {
      lookup.batch->add(next.size());
      for (PageLookup& brought : next) brought.batch = lookup.batch;
      lookup.batch->done();
    }
    lock.lock();
    --running_;
    if (queued) {
      --queued_running_;
      // (Every thread: one that takes only reads by number would swallow
      // the wake-up of the lookup now free to run.)
      wake_.notify_all();
    }
    if (wanted) ++counts_.run;
    if (failed) ++counts_.failed;
    if (!next.empty() && !stopping_) {
      // Ahead of the rest, in their order (every thread was started with
      // the lookup that brought them).
      std::vector<PageLookup> ahead;
      for (PageLookup& brought : next) {
        if (brought.before_all || brought.walk) queue_before_all(std::move(brought));
        else ahead.push_back(std::move(brought));
      }
      first_.insert(first_.begin(), std::make_move_iterator(ahead.begin()), std::make_move_iterator(ahead.end()));
      drop_beyond_kept(first_, /*oldest_first=*/false);
      wake_.notify_all();
    } else {
      for (PageLookup& brought : next)
        if (brought.batch) brought.batch->done();
    }
    if (queue_.empty() && first_.empty() && before_all_.empty() && walks_.empty() && running_ == 0)
      idle_.notify_all();
  }
}

}  // namespace datalog
