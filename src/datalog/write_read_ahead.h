// WriteReadAhead: reads, beside a write, the pages the write is about to
// look for, so that the disk serves them side by side instead of one
// after the other.
//
// A row put into a relation looks up a leaf in each B-tree it enters: the
// table at its key, each secondary index at its value, the copies its
// triggers keep. SQLite walks them one after the other on the writer's
// thread, and on a large store whose pages the page cache has let go
// (others' builds beside it) each walk is a read from a busy disk: the
// edit's first commit of a new function waited for three or four of them
// in a row. Lookups of the same places on connections of their own, each
// on a thread of its own, bring those pages into the system's page cache
// together; the write then finds them there, or waits only for the read
// already under way. They change nothing and are only a hint: a lookup
// that fails, or that comes too late, costs the write nothing but the
// read it would have made anyway.
//
// Thread-safety: read_ahead may be called from any thread. The threads
// start with the first lookup and stop (joined) in the destructor; their
// connections are readers of their own, never the pool's (whose reads
// give way to edits: these are the edits' own reads).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "datalog/storage.h"
#include "datalog/value.h"

namespace datalog {

class Connection;

// Lookups a write waits for before it takes the writer (see
// LookupBatch::wait): counted from their queueing until each has run or
// been dropped, the lookups their rows brought counted in.
class LookupBatch {
 public:
  void add(std::size_t lookups);
  void done();
  // True once every lookup counted has run or been dropped; false when
  // `stop` (may be empty, asked every few ms) says so first or `most` has
  // passed.
  // A wait that ended early (stopped or out of time) also cancels the
  // lookups not begun yet: the write they were for has gone, and the
  // threads are the next edit's.
  bool wait(std::chrono::milliseconds most, const std::function<bool()>& stop);
  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::size_t pending_ = 0;
  std::atomic<bool> cancelled_{false};
};

// Which of an edit's reads by page number go first, in the order its
// write needs them: the leaves it reads first (the file's entries in the
// index on paths, which give its ids), those its first put enters (where a
// new row lands and the neighbours a balance reads), then the rest's
// (read once the edit shows). The threads of the reads by number serve
// only the first two: the rest's had held them while the next reads of
// the write waited.
enum class LeafUrgency : unsigned char { ReadFirst = 0, PutInto = 1, Later = 2 };

// One point lookup: a SELECT that walks to the leaf a write will enter.
struct PageLookup {
  std::string sql;
  std::vector<Value> params;
  // A table the store builds only once it needs it (the frequent values'
  // copy): its absence is no failure of the lookup.
  std::string table_may_be_absent;
  // Lookups made next from the rows this one read, ahead of every other
  // waiting: a write's reads that each need the one before (the ids a
  // file's rows are found by, then those rows) come in one step behind
  // the other rather than after the whole queue.
  std::function<std::vector<PageLookup>(const std::vector<Row>&)> then;
  // The batch a write waits on, which the lookups brought by `then` join
  // (null: none waits).
  std::shared_ptr<LookupBatch> batch;
  // Set: run on the thread's connection instead of `sql`, for reads below
  // SQLite's API (pages by number); what it returns comes next, as `then`'s.
  std::function<std::vector<PageLookup>(Connection&)> direct;
  // Taken before every other lookup waiting, first come first taken: the
  // few reads by page number an edit cannot reach otherwise but through a
  // cold read, which the edit's later lookups (queued ahead of what waits,
  // newest first) would otherwise push behind them.
  bool before_all = false;
  // Among those, the order the write needs them in (see LeafUrgency);
  // the leaf reads a walk brings take its urgency.
  LeafUrgency urgency = LeafUrgency::ReadFirst;
  // A walk down interior pages kept in memory (no cold read) that brings
  // the leaf reads: taken before everything, and by threads that take
  // nothing else, so that it never waits behind cold reads (it had waited
  // 20 ms for a thread while every one read a cold page, and the leaves
  // the write read first came a cold read late).
  bool walk = false;
};

// The lookups that read, by their page numbers, the leaves beside those
// where entries under `first_column` lie in the index B-tree rooted at
// `root`, which an insert there may read (see insert_siblings.h): a walk
// down the index's upper pages (kept in memory: no SQL, no cold read, so
// that it ends before the threads fill with the edit's other lookups),
// then each sibling leaf read on a thread of its own, through the
// connection's file as SQLite reads it. The leaves the entries lie in are
// left to the lookups by their key.
// The same for the leaves of a B-tree holding keys whose first column lies
// in [from, to) (see leaves_of_range), `most` of them at most.
std::vector<PageLookup> lookups_for_range_leaves(std::uint32_t root, std::size_t page_size, const std::string& from,
                                                 const std::string& to, std::function<bool(std::uint32_t)> interior,
                                                 std::size_t most, LeafUrgency urgency);
// `interior` tells the index's interior pages (those kept in memory).
std::vector<PageLookup> lookups_for_insert_siblings(std::uint32_t root, std::size_t page_size,
                                                    const std::string& first_column,
                                                    std::function<bool(std::uint32_t)> interior,
                                                    LeafUrgency urgency);

// The lookups that find the pages a row written into `schema`'s relation
// enters: its key (when every key column is given; given only its leading
// key columns, the first row under them), each secondary index
// on a given column, and the copy of frequent values' rows joined to the
// relation by its single key. `columns` names the row's given values
// (a subset of the relation's columns; the rest are left out).
std::vector<PageLookup> lookups_for_row(const RelationSchema& schema,
                                        const std::vector<std::pair<std::string, Value>>& columns);

// The lookups that bring in what rewriting the rows of `joined` (a
// relation of a single key) under keys in [from, to) meets in the copies
// of frequent values' rows joined to it, and in `relation`'s index of
// frequent values: the copy's index on the join over the range, then for
// each frequent value found (up to `most_values`), the copy's leaf and the
// index's leaf at the first and the last of its rows there. A moved
// function's rows in the copy, and its calls' entries in that index, lie
// by the value they call, apart from each other and from anything else the
// write reads: a cold leaf each on a large store, one after the other.
// (A store without the copy reads nothing; one without the index asks the
// copy alone.)
std::vector<PageLookup> lookups_for_frequent_rows_joined(const RelationSchema& relation, const RelationSchema& joined,
                                                         const std::string& from, const std::string& to,
                                                         std::size_t most_values);

// Key ranges as [above, below), either end open.
using KeyRanges = std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>;

// The lookups that bring in, before a write reads them one after the
// other, the rows of `schema`'s relation (of a single text key) under
// `value` of its indexed `column`: the index's leaves over their keys
// within each of `ranges`, and as soon as those are read, the table's
// leaves at up to `spread` keys spread over each range's and the leaves
// of `joined`'s rows (may be null) whose leading key column holds them.
// Also the index's leaves on either side of the value's entries and the
// table's on either side of the rows under `key_prefix` (when not empty),
// which a new row's insert reads when it fills its leaf, and where keys
// under the prefix begin in `joined` and in the copies of frequent values'
// rows joined to the relation by its key. Nothing when the column has no
// index or the key is not single.
std::vector<PageLookup> lookups_for_rows_under(const RelationSchema& schema, const std::string& column,
                                               const Value& value, const KeyRanges& ranges,
                                               const RelationSchema* joined, const std::string& key_prefix,
                                               std::size_t spread);

class WriteReadAhead {
 public:
  // Up to `threads` threads, each with a read-only connection of its own
  // on `path` (never created: a missing file leaves the lookups undone).
  WriteReadAhead(std::string path, int busy_timeout_ms, std::size_t threads);
  ~WriteReadAhead();
  WriteReadAhead(const WriteReadAhead&) = delete;
  WriteReadAhead& operator=(const WriteReadAhead&) = delete;

  // Queues the lookups and returns at once. Lookups beyond what the queue
  // keeps (the oldest first) are dropped: a late read helps no write.
  void read_ahead(std::vector<PageLookup> lookups);
  // The same, ahead of every lookup waiting (in their order): the reads of
  // an edit that has just begun, which its write makes first.
  void read_ahead_first(std::vector<PageLookup> lookups);

  // Waits until every lookup queued so far has run or been dropped (for
  // tests; a write never waits for them).
  void wait_idle();

  // Lookups run so far, and of those the ones SQLite refused or failed
  // (a store whose tables or indexes the lookups do not fit).
  struct Counts {
    std::size_t run = 0;
    std::size_t failed = 0;
  };
  Counts counts() const;

 private:
  // What a thread takes: walks alone, walks and the leaves of an edit's
  // first commit, or anything (those first).
  enum class Takes { Walks, EditLeaves, Any };
  void run(std::size_t thread, Takes takes);
  // Puts a lookup before all among the others by its urgency, after those
  // of the same urgency.
  void queue_before_all(PageLookup lookup);
  void queue(std::vector<PageLookup> lookups, bool first);
  // Drops lookups (all, or past what the queue keeps), their batches told.
  static void drop_all(std::deque<PageLookup>& lookups);
  static void drop_beyond_kept(std::deque<PageLookup>& lookups, bool oldest_first);

  std::string path_;
  int busy_timeout_ms_;
  std::size_t thread_count_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<PageLookup> queue_;
  // Taken before queue_ (see read_ahead_first).
  std::deque<PageLookup> first_;
  // Taken before first_ (see PageLookup::before_all), the most urgent
  // first.
  std::deque<PageLookup> before_all_;
  // Taken before all (see PageLookup::walk).
  std::deque<PageLookup> walks_;
  std::size_t running_ = 0;
  // Of those, lookups taken from queue_ (see run).
  std::size_t queued_running_ = 0;
  Counts counts_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::vector<std::thread> before_all_threads_;
  std::vector<std::thread> walk_threads_;
};

}  // namespace datalog
