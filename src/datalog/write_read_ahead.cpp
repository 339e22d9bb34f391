// WriteReadAhead: see write_read_ahead.h.
#include "datalog/write_read_ahead.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <sqlite3.h>

#include "datalog/connection.h"
#include "datalog/frequent_value_hints.h"

namespace datalog {

namespace {

// More than a few writes' worth waiting means the threads are behind (a
// stalled disk): what waits longest is what no write needs any more.
constexpr std::size_t kQueueKept = 256;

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

WriteReadAhead::WriteReadAhead(std::string path, int busy_timeout_ms, std::size_t threads)
    : path_(std::move(path)), busy_timeout_ms_(busy_timeout_ms), thread_count_(std::max<std::size_t>(1, threads)) {}

WriteReadAhead::~WriteReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WriteReadAhead::read_ahead(std::vector<PageLookup> lookups) {
  if (lookups.empty()) return;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    for (PageLookup& lookup : lookups) queue_.push_back(std::move(lookup));
    while (queue_.size() > kQueueKept) queue_.pop_front();
    // Threads start as lookups first need them, up to the bound: a store
    // that never writes a new row has none.
    const std::size_t wanted = std::min(thread_count_, queue_.size());
    while (threads_.size() < wanted) {
      try {
        threads_.emplace_back([this, at = threads_.size()] { run(at); });
      } catch (const std::system_error&) {
        break;  // no thread: the writes read as they always did
      }
    }
    if (threads_.empty()) queue_.clear();
  }
  wake_.notify_all();
}

void WriteReadAhead::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return (queue_.empty() && running_ == 0) || stopping_; });
}

WriteReadAhead::Counts WriteReadAhead::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

void WriteReadAhead::run(std::size_t) {
  std::unique_ptr<Connection> conn;
  bool opened = false;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    PageLookup lookup = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    if (!opened) {
      opened = true;
      if (auto made = Connection::open(path_, busy_timeout_ms_, /*flush=*/true, /*create=*/false)) {
        conn = std::move(*made);
        (void)conn->exec("PRAGMA query_only=1");
      }
    }
    // (A failure, an index not built yet among them, leaves the write to
    // read the page itself.)
    bool failed = !conn || !conn->query(lookup.sql, lookup.params);
    // (A table a store may lack, not built there: nothing to read.)
    if (failed && conn && !lookup.table_may_be_absent.empty()) {
      auto present = conn->query("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1",
                                 {Value(lookup.table_may_be_absent)});
      failed = !present || !present->empty();
    }
    lock.lock();
    --running_;
    ++counts_.run;
    if (failed) ++counts_.failed;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace datalog
