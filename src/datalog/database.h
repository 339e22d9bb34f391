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

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "datalog/analyser.h"
#include "datalog/load_record.h"
#include "datalog/storage.h"
#include "datalog/value.h"
#include "datalog/wal_checkpointer.h"

struct sqlite3_stmt;

namespace datalog {

class Connection;
class Transaction;
class ResidentPages;
class WriteReadAhead;
class LookupBatch;
struct PageLookup;
enum class LeafUrgency : unsigned char;
struct Script;

struct OpenOptions {
  // How long SQLite waits for another writer before reporting SQLITE_BUSY.
  int busy_timeout_ms = 30000;
  // Idle reader connections kept open.
  std::size_t max_idle_readers = 4;
  // How large a bulk load's WAL grows before the next transaction waits
  // for a checkpoint, so that its write starts the WAL over.
  std::int64_t wal_restart_bytes = std::int64_t{1} << 30;
  // false: nothing written is flushed to disk (synchronous=OFF), for a
  // scratch database read once and removed, which a crash may lose.
  bool flush = true;
  // true: the WAL is always copied into the file by a thread of its own,
  // never inside a commit. SQLite's automatic checkpoint runs in the commit
  // that crosses its threshold, so every tenth or so small write (a file
  // the watcher takes in) waited 100-600 ms for the copy and its flush on
  // a busy disk while its readers waited for it to become visible.
  bool checkpoint_in_background = false;
  // true: the file as it stood when it was opened, read only. Every read
  // runs on one connection inside one read transaction, held until the
  // database is dropped, so that many queries made one after the other
  // (a comparison of two graphs) all see one state while other processes
  // go on writing the file; every write is refused. Opening changes
  // nothing in the file.
  bool read_snapshot = false;
};

// One cell of a scanned row: a text as a view (valid until the row's
// callback returns), any other value as a Datalog read gives it (null for
// a text).
struct ScannedCell {
  std::optional<std::string_view> text;
  Value value;
};

// What Database::rows_of_frequent_values found.
struct FrequentRows {
  std::vector<Row> rows;
  std::vector<std::string> unlisted;
};

struct RunOptions {
  // Time bound of the whole script; the script's own `:timeout` can only shorten it.
  std::optional<std::chrono::milliseconds> timeout;
  // How far SQLite's memory may grow while a read runs. A read's sorts and
  // rule tables are held in memory, so a cross product of the graph with
  // itself (one line of an agent's query) would grow until the machine ran
  // out; it is stopped with "query needed more than N MB of memory".
  std::int64_t read_memory_bytes = std::int64_t{1} << 30;
};

// How many transaction scopes (Transaction) of this process have
// committed so far, counted right after each COMMIT: one atomic load that
// tells a waiter whether any write may have become visible since it last
// looked, without a read of the store (a reader asking the store itself
// every fraction of a millisecond takes the processor from the writer it
// waits for).
std::uint64_t scope_commits();
// Returns once `scope_commits()` differs from `seen` (true), or after
// `limit` (false): for a waiter that asks the store again at each commit,
// asleep in between rather than looking every fraction of a millisecond
// (each look of a sleeping thread waits for a processor on a busy machine,
// beside the very write it waits for).
bool wait_for_scope_commit(std::uint64_t seen, std::chrono::steady_clock::duration limit);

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
  // relation name starting with "-" removes the rows with those keys instead,
  // and one starting with "~" sets only the listed columns of rows already
  // stored (as `:update` does; keys not stored are left out), so that an
  // index over a column not listed is not touched.
  base::Status import_rows(const std::string& relation, const std::vector<std::string>& headers,
                           const std::vector<Row>& rows);
  // import_rows for borrowed cells laid out row after row (see
  // write_cells): the same semantics, without copying any text.
  base::Status import_cells(const std::string& relation, const std::vector<std::string>& headers,
                            std::span<const CellRef> cells);

  // Starts reading, on threads and connections of their own, the pages
  // that writing these rows into `relation` will look for (see
  // write_read_ahead.h), and returns at once: each row gives the values of
  // some of its columns. Nothing is written and nothing waits for it; an
  // in-memory store or a read snapshot does nothing.
  // `first`: ahead of every lookup waiting (rows the write puts next).
  // `batch` (may be null) counts the lookups, for a write that waits on
  // them before it takes the writer.
  void read_ahead_writes(const std::string& relation,
                         const std::vector<std::vector<std::pair<std::string, Value>>>& rows, bool first = false,
                         const std::shared_ptr<LookupBatch>& batch = nullptr);
  // The same, with the reads by page number at `urgency` (see LeafUrgency):
  // the leaves of rows an edit's first commit puts in a few ms, which the
  // lookups of its parsed ids (dozens, queued a moment before) would
  // otherwise keep waiting for a thread for a whole cold read.
  void read_ahead_writes_soon(const std::string& relation,
                              const std::vector<std::vector<std::pair<std::string, Value>>>& rows,
                              LeafUrgency urgency);
  // The same for what rewriting the rows of `joined` under keys in [from,
  // to) meets in the copies of `relation`'s frequent values' rows and in
  // its index of frequent values (see lookups_for_frequent_rows_joined),
  // behind the lookups waiting: a write that waits on `batch` for them
  // comes after the edits' own reads.
  void read_ahead_frequent_rows_joined(const std::string& relation, const std::string& joined, const std::string& from,
                                       const std::string& to, std::size_t most_values,
                                       const std::shared_ptr<LookupBatch>& batch);
  // The same, ahead of every lookup waiting, for the rows a write is about
  // to read one after the other: those of `relation` under `value` of its
  // indexed `column` within each of `ranges`, and the rows of `joined` (may
  // be empty) under their keys and where keys under `key_prefix` begin
  // (see lookups_for_rows_under).
  void read_ahead_rows_under(const std::string& relation, const std::string& column, const Value& value,
                             const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>& ranges, const std::string& joined, const std::string& key_prefix,
                             std::size_t spread);
  // The same, ahead of every lookup waiting, for the leaves an insert of
  // an entry under `value` into `relation`'s index on `column` may read
  // beside its own: the neighbours its balance shares entries with (see
  // insert_siblings.h), read by their page numbers. Nothing for an
  // in-memory store, a read snapshot, a column without an index or an
  // index whose upper pages are not kept resident (yet).
  // `urgency` places the reads among an edit's others (see LeafUrgency).
  void read_ahead_insert_siblings(const std::string& relation, const std::string& column, const std::string& value,
                                  LeafUrgency urgency);
  // The same for the leaves of `relation`'s table (a single text key) that
  // hold keys in [from, to) (see leaves_of_range): a file's rows under its
  // id stem, read by number from its job's start.
  void read_ahead_key_range(const std::string& relation, const std::string& from, const std::string& to,
                            LeafUrgency urgency);
  // The same for the indexes on the join of the copies of frequent values'
  // rows joined to `relation` (whose leading column holds `relation`'s
  // key): where a file's new node lands there is a leaf its insert's
  // trigger reads.
  void read_ahead_joined_copies_range(const std::string& relation, const std::string& from, const std::string& to,
                                      LeafUrgency urgency);
  // The same for `relation`'s index on `column`, over the leaves holding
  // the entries whose value is `value`: a file's entries in the index on
  // paths, which span several leaves when it holds many blocks: the first
  // of an edit's reads by number (LeafUrgency::ReadFirst).
  void read_ahead_index_entries(const std::string& relation, const std::string& column, const std::string& value);
  // Keeps the interior pages of each tree given, a relation's index on a
  // column (its table, by its key, when the column is empty), resident
  // (see resident_pages.h), walked again on a thread of its own at most
  // every half minute, and returns at once: the reads of a write that each
  // need the one before start at these trees, whose pages above their
  // leaves an edit of a file no earlier edit touched would otherwise read
  // cold. Nothing for an in-memory store, a read snapshot, a relation not
  // stored or a column without an index.
  void keep_upper_pages_resident(const std::vector<std::pair<std::string, std::string>>& trees);
  // What is kept so far, once a walk under way has ended (for tests and
  // the benches).
  struct ResidentCounts {
    std::size_t pages = 0;
    std::size_t bytes = 0;
  };
  ResidentCounts resident_counts();

  // The lookups read_ahead_writes has run so far and how many of them
  // failed, once those queued have run.
  struct ReadAheadCounts {
    std::size_t run = 0;
    std::size_t failed = 0;
  };
  ReadAheadCounts read_ahead_counts();

  // Writes a consistent copy of the whole database to a new file at `path`
  // (which must not exist yet). `flushed` false: the copy is not flushed to
  // disk, for a copy read once and dropped.
  base::Status backup(const std::string& path, bool flushed = true);

  // One text naming what the stored `relations` hold: the store's id and
  // each relation's write stamp, which every commit that may have changed
  // the relation's rows replaces by a fresh random one (see
  // write_stamps.h). Equal texts, read by any process, mean the relations
  // have not been written in between. One small query in a read
  // transaction; fails for a relation with writes still pending in this
  // thread's own scope.
  base::Result<std::string> write_stamp(const std::vector<std::string>& relations);

  // Opens a transaction scope on the writer: until it ends, this thread's
  // scripts and imports join it (each still all-or-nothing on its own), and
  // other writers wait. Ends by commit(), or by rollback when dropped.
  base::Result<Transaction> begin_transaction();
  // The same for a write that gives way to others: while another thread
  // holds the writer, `give_way` is asked about every 200 us, and once it
  // says so no scope opens and nothing comes back. Waiting in the mutex
  // instead held the caller (a file worker with its next job queued)
  // until the writer's holder was done. Such a thread does not count in
  // writers_waiting: work that lets waiting writers in does not wait for
  // one that would step aside anyway.
  base::Result<std::optional<Transaction>> begin_transaction_unless(const std::function<bool()>& give_way);
  // Waits, up to `limit`, until no other thread waits in begin_transaction
  // (each that waited then holds the writer or has held it). Work done in
  // a series of transactions calls it between them, so that a transaction
  // asked for meanwhile (an edit's) goes before its next one: the writer's
  // mutex is not fair, and the thread that just let it go usually takes it
  // again first.
  void let_waiting_writers_in(std::chrono::milliseconds limit);
  // How many threads wait in begin_transaction now.
  unsigned writers_waiting() const { return writers_waiting_.load(std::memory_order_acquire); }

  // Whether this thread holds the open transaction scope (its reads see the
  // scope's rows; another thread's reads do not).
  bool scope_held_by_this_thread() const { return scope_held_here(); }

  // A bulk load into relations that were empty when it began, inside this
  // thread's open transaction scope: their secondary indexes, indexes for
  // case, kept counts, change counters and index of frequent values are
  // dropped (a rollback of the scope brings them back), so that rows go in
  // without keeping them up; end_bulk_load builds them again in one sort
  // each, in the open scope or transactions of their own, with what `end`
  // asks for besides. Queries meanwhile see the same rows, only without
  // those indexes.
  // The load is recorded in the store with its first commit, and this
  // process holds the store's load lock until the load ends (see
  // load_record.h). A load that never ends (the process killed) is
  // finished by the next open that finds the record and the lock free, or,
  // when another holder still has the lock or the store is being written,
  // by that open's own thread as soon as both are free: the same work its
  // end would have done, once.
  // While the load lasts the writer's commits leave WAL checkpoints to a
  // background thread; end_bulk_load (or a rollback of the scope the load
  // began in) puts the writer's own automatic checkpoint back, whether or
  // not the indexes could be built.
  base::Status begin_bulk_load(const std::vector<std::string>& relations, const BulkLoadEnd& end = {});
  // What the end built beyond the indexes: the values the indexes of
  // frequent values list (none when it built none) and the time that took.
  struct LoadEnded {
    std::optional<std::size_t> frequent_values;
    std::chrono::duration<double> frequent_took{};
  };
  base::Result<LoadEnded> end_bulk_load();
  // Waits for the background thread to copy every frame committed so far
  // into the file (the writer stays free meanwhile), then truncates the
  // WAL when nothing uses it, waiting at most the busy timeout for readers.
  // A load's WAL (gigabytes on a large tree) otherwise stays valid until a
  // later commit starts it over, and a process ended before that, or
  // before the background copy was done, leaves it for the next open to
  // read again whole. Nothing when no background thread checkpoints.
  // Whether the WAL is empty now.
  base::Result<bool> empty_wal();
  // Builds one secondary index of a bulk load early (the one on `column`
  // of `relation`, when missing), for readers that need it before the
  // rest: end_bulk_load builds the others.
  base::Status build_secondary_index(const std::string& relation, std::string_view column);

  // Steps through every row of a stored relation in key order, handing
  // `row` the texts of `columns` (none for a cell that is not a text; the
  // views last until `row` returns), without collecting any row: for
  // callers that keep a few rows of a large relation and match them in
  // C++. One read transaction on a reader (on the writer for the in-memory
  // store, and inside the scope this thread holds); see text_column_scan.cpp.
  using ScannedTexts = std::span<const std::optional<std::string_view>>;
  base::Status scan_text_columns(const std::string& relation, const std::vector<std::string>& columns,
                                 const std::function<void(ScannedTexts)>& row);
  // The same pass handing out every cell (ScannedCell): for a reader of
  // whole rows of a large relation, whose numbers a text scan would lose.
  using ScannedCells = std::span<const ScannedCell>;
  base::Status scan_columns(const std::string& relation, const std::vector<std::string>& columns,
                            const std::function<void(ScannedCells)>& row);

  // The same pass cut into pieces that up to `threads` reader connections
  // scan side by side, for a reader of a whole large relation whose work
  // per row outweighs SQLite's: a piece is a run of consecutive rows in
  // key order (cut on the first key column). A piece is cut off the end of
  // one being scanned whenever a thread has nothing left to scan, so the
  // pieces' sizes follow the rows, not a guess made beforehand.
  // `begin_piece(n)` runs on the thread that scans piece n (numbered from
  // 0 in the order they are cut) before its rows and gives the visitor of
  // those rows, called on that thread only. The result lists the piece
  // numbers in key order: their rows in that order are scan_columns' rows.
  // Each thread reads in one read transaction of its own, begun together
  // (a commit landing between two of them splits the rows between two
  // snapshots, as a scan of nodes and another of edges would). The
  // in-memory store and a thread inside its own scope scan one piece.
  using PieceRows = std::function<void(ScannedCells)>;
  base::Result<std::vector<std::size_t>> scan_columns_in_pieces(
      const std::string& relation, const std::vector<std::string>& columns, std::size_t threads,
      const std::function<PieceRows(std::size_t)>& begin_piece);

  // The number of rows of a stored relation (what a Datalog count over its
  // key gives), read from its table; see relation_rows.cpp.
  base::Result<std::int64_t> row_count(const std::string& relation);
  // Counts the relations' rows once and keeps the counts from then on by
  // triggers, for row_count to read (see kept_row_counts.cpp); in the open
  // scope or a transaction of its own. A bulk load of a relation stops
  // keeping its count until this is called again.
  base::Status keep_row_counts(const std::vector<std::string>& relations);
  // A counter that every write of the rows it watches moves, kept by
  // triggers (see change_counts.cpp): "includes" watches IMPORTS edges,
  // import nodes and file nodes. None while a trigger is missing (a store
  // made before it was kept, a bulk load under way).
  base::Result<std::optional<std::int64_t>> change_count(const std::string& counter);
  // Whether the relation's count is kept so (a read only).
  base::Result<bool> row_count_kept(const std::string& relation);
  // Whether the stored relation holds any row: one step into its table.
  base::Result<bool> has_rows(const std::string& relation);

  // The key columns of a stored relation in their stored order; none when
  // the relation is not stored.
  base::Result<std::optional<std::vector<std::string>>> key_columns(const std::string& relation);
  // Lays a stored relation out again with `keys` (its key columns in
  // any order, value columns joining them) as its key, keeping its name and rows, in one
  // transaction (or the open scope of this thread); see rekey_relation in
  // storage.h.
  base::Status rekey_relation(const std::string& relation, const std::vector<std::string>& keys);

  // Gives a stored relation the value column when it lacks it (a store
  // made before the column was kept), in one transaction (or the open scope
  // of this thread); see add_value_column in storage.h. Yields whether it
  // was added: false when the relation already has it or is not stored.
  base::Result<bool> ensure_value_column(const std::string& relation, const Column& column);

  // Whether any secondary index of the relation is missing (a bulk load
  // under way), as a reader sees the database now; see index_presence.cpp.
  base::Result<bool> any_secondary_index_missing(const std::string& relation);

  // The first key column's texts of the rows whose `column` ends with "::"
  // and `name` (`Worker::run` and `a::b::run` for run), in key order, read
  // through the index on qualified texts: only the rows of that last part.
  // None when the store lacks that index (made before it was kept), for
  // the caller to look another way; see qualified_names.cpp.
  base::Result<std::optional<std::vector<std::string>>> keys_qualifying(const std::string& relation,
                                                                        const std::string& column,
                                                                        std::string_view name);
  // The distinct first-column keys of the rows whose `column` holds `mark`,
  // through the index of marked texts: only those rows are read. None when
  // the store lacks that index (made before it was kept), for the caller to
  // look another way; see marked_texts.cpp.
  base::Result<std::optional<std::vector<std::string>>> keys_marked(const std::string& relation,
                                                                    const std::string& column, std::string_view mark);
  // An include node as stored: its id, its text and its kind.
  struct IncludeText {
    std::string id, text, kind;
  };
  // The include nodes whose text may name a file of one of `file_names`
  // (file names, no folders), through the index of include texts by file
  // name: those whose module ends with one of the names, and every text of
  // a shape the index does not take apart; with `sources`, also those of a
  // quoted module ending with ".c". The caller reads each text itself to
  // tell. None when the store lacks that index (made before it was kept),
  // for the caller to look another way; see include_names.cpp.
  base::Result<std::optional<std::vector<IncludeText>>> includes_naming(const std::string& relation,
                                                                        const std::vector<std::string>& file_names,
                                                                        bool sources);
  // Builds the index on qualified texts, those for case (see
  // case_variants) and that of include texts, where a store made before
  // they were kept lacks them:
  // one pass over the relation's table on the writer, once.
  base::Status ensure_qualified_name_indexes();

  // Beside the texts asked themselves (each in lower case), the distinct
  // texts of `column` that a lookup without regard to case must fold and
  // compare: those of ASCII whose lower case is one asked or whose last
  // part after "::" is, and every text that is not plain ASCII; read
  // through the indexes for case in one snapshot (some more may come, never
  // fewer). None when the store lacks them (made before they were kept, or
  // a bulk load under way); see case_variants.cpp.
  base::Result<std::optional<std::vector<std::string>>> case_variants(const std::string& relation,
                                                                      const std::string& column,
                                                                      const std::vector<std::string>& lower_texts);

  // Builds the index of the relation's frequent values again (see
  // storage.h), listing those that at least `min_rows` rows hold now; in
  // the open scope or a transaction of its own. Yields how many it lists.
  base::Result<std::size_t> build_frequent_value_index(const std::string& relation, std::size_t min_rows);
  // The rows (key columns, then the covered column) of those of `values`
  // that the relation's index of frequent values lists, read through it in
  // one snapshot, and the values it does not list, for the caller to read
  // the ordinary way. None when the store has no such index.
  base::Result<std::optional<FrequentRows>> rows_of_frequent_values(const std::string& relation,
                                                                    const std::vector<std::string>& values);
  // The same for the copy of those values' rows kept beside the index
  // (see frequent_value_rows.cpp): each row's key columns, its covered
  // column, then the columns of the row its join column names (null when
  // none does), in value then key order. None when the store has no such
  // copy or its triggers are not all in place.
  base::Result<std::optional<FrequentRows>> rows_joined_to_frequent_values(const std::string& relation,
                                                                           const std::vector<std::string>& values);

  // The writer's automatic checkpoint threshold in pages (0: off), and the
  // passive checkpoints the background thread has finished (for tests).
  int writer_autocheckpoint_pages();
  int background_checkpoints() const;

  bool in_memory() const { return in_memory_; }
  // Opened with OpenOptions::read_snapshot.
  bool read_snapshot() const { return snapshot_; }
  // The file opened ("mem" for the in-memory store).
  const std::string& path() const { return path_; }

 private:
  friend class Transaction;
  Database() = default;
  // The rest of begin_transaction once this thread holds the writer's
  // mutex (given back when no scope opens).
  base::Result<Transaction> open_scope_with_writer_held();

  // The catalog as last read: a read-ahead hint needs no fresh one, and
  // reading it would be a read of its own on the writer (null before the
  // first read).
  std::shared_ptr<const Catalog> catalog_as_last_read();
  // Hands lookups to the read-ahead threads (started on first use);
  // `first`: ahead of every lookup waiting.
  void hand_to_read_ahead(std::vector<PageLookup> lookups, bool first,
                          const std::shared_ptr<LookupBatch>& batch = nullptr);
  // The kept tree's root and the page size, and the kept interior pages,
  // for the reads by page number; none before a walk has kept any.
  struct KeptTree {
    std::uint32_t root = 0;
    std::size_t page_size = 0;
    std::shared_ptr<const std::set<std::uint32_t>> interior;
  };
  std::optional<KeptTree> kept_tree(const std::string& name);
  // The catalog as last read and `relation`'s schema in it, for the reads
  // by page number (none for an in-memory store, a read snapshot or a
  // relation the store lacks).
  struct ReadAheadSchema {
    std::shared_ptr<const Catalog> catalog;
    const RelationSchema* schema = nullptr;
  };
  std::optional<ReadAheadSchema> read_ahead_schema(const std::string& relation);
  // read_ahead_key_range's reads, on the tree `name` (as sqlite_schema
  // holds it).
  void read_ahead_tree_range(const std::string& name, const std::string& from, const std::string& to,
                             LeafUrgency urgency);
  // The lookups that find the pages writing `rows` into `relation` looks
  // for (see lookups_for_row); none for a store that reads none ahead.
  std::vector<PageLookup> lookups_for_rows(const std::string& relation,
                                           const std::vector<std::vector<std::pair<std::string, Value>>>& rows);

  struct Lease;
  // The shared part of the scans: the key-ordered statement over the
  // columns, stepped by `step` in a read transaction of its own.
  base::Status scan_relation(const std::string& relation, const std::vector<std::string>& columns,
                             const std::function<base::Status(Connection&, sqlite3_stmt*)>& step);
  // The key-ordered SELECT of `columns` (and, with `with_first_key`, the
  // first key column after them) over the rows whose first key lies in
  // [?1, ?2); `lower`/`upper` false leave that side open (no parameter).
  base::Result<std::string> scan_statement(Connection& conn, const std::string& relation,
                                           const std::vector<std::string>& columns, bool with_first_key,
                                           bool lower, bool upper);
  template <typename Check, typename Write>
  base::Status import_with(const std::string& relation, Check check, Write write);
  base::Result<QueryResult> run_parsed(const Script& script, const Params& params, bool writes,
                                       std::int64_t read_memory_bytes,
                                       std::optional<std::chrono::steady_clock::time_point> deadline);
  std::unique_ptr<Connection> take_reader();
  void return_reader(std::unique_ptr<Connection> conn);
  // Runs `read` where a read must run: on the writer for an in-memory
  // store or inside this thread's own scope (whose rows it must see), else
  // on an idle reader, beside the writer's work.
  template <typename Read>
  auto on_reading_connection(Read read) -> decltype(read(std::declval<Connection&>()));
  bool scope_held_here() const;
  // Whether reads run on the writer connection inside a transaction that
  // is open already (this thread's scope, or the read snapshot), where
  // they nest as savepoints instead of beginning one of their own.
  bool reads_nest() const { return snapshot_ || scope_held_here(); }
  // The refusal of every write to a read snapshot.
  base::Status refuse_write_to_snapshot() const;
  base::Result<std::shared_ptr<const std::map<std::string, RelationSchema>>> catalog_for(Connection& conn);
  // The schema of a stored relation as the connection sees the catalog
  // (stored_relation's error when there is none); it keeps that catalog alive.
  base::Result<std::shared_ptr<const RelationSchema>> stored_schema(Connection& conn, const std::string& relation);
  // Builds the missing secondary indexes of every relation on the writer;
  // without `wait_for_writer` it gives up at once when another connection
  // holds the write lock.
  base::Status ensure_all_secondary_indexes(bool wait_for_writer);
  // Everything a load's end builds, for the load the store records and
  // what `also` asks for (this process's own load), then the record
  // dropped; see load_completion.cpp. The caller holds the writer's mutex.
  base::Result<LoadEnded> finish_load(const LoadRecord& also, bool wait_for_writer);
  // At open: a load the store records whose process is gone is finished
  // now, without waiting for another writer; one that cannot be finished
  // now is left to cut_load_waiter_.
  void finish_cut_load();
  void wait_to_finish_cut_load();
  // Drops the store's record of a load, in the open scope or a
  // transaction of its own.
  base::Status forget_recorded_load();
  // Moves the writer's checkpoints to the background thread, and back.
  // The writer's wal_autocheckpoint setting; nothing when it cannot be read.
  std::optional<int> autocheckpoint_setting();
  void defer_checkpoints();
  void restore_checkpoints();
  static int on_wal_commit(void* self, sqlite3* db, const char* schema, int frames);

  std::string path_;
  bool in_memory_ = false;
  bool snapshot_ = false;
  OpenOptions options_;
  std::unique_ptr<Connection> writer_;
  std::recursive_mutex writer_mutex_;
  // Threads inside begin_transaction that do not hold the writer yet.
  std::atomic<unsigned> writers_waiting_{0};
  bool scope_open_ = false;
  // A write inside the scope failed after it had started; commit refuses.
  std::optional<base::Error> scope_failure_;
  std::thread::id scope_owner_;
  std::mutex catalog_mutex_;
  std::shared_ptr<const std::map<std::string, RelationSchema>> catalog_;
  std::int64_t catalog_version_ = -1;
  std::mutex readers_mutex_;
  std::vector<std::unique_ptr<Connection>> idle_readers_;
  // Declared after the writer so that it stops before the writer closes.
  std::unique_ptr<WalCheckpointer> checkpointer_;
  // The writer's automatic checkpoint threshold before the load deferred it;
  // set while checkpoints are deferred.
  std::optional<int> deferred_autocheckpoint_;
  // The bulk load began in the scope now open: its rollback undoes it.
  bool load_began_in_scope_ = false;
  // The load has ended but its WAL is still being copied into the file in
  // the background: commits keep asking the background thread until the
  // WAL starts over, then SQLite's own checkpoints take over again.
  bool draining_ = false;
  // Opened with checkpoint_in_background: the end of a load leaves the
  // checkpoints with the background thread instead of handing them back.
  bool checkpoints_stay_deferred_ = false;
  // A bulk load's WAL starts over only when a transaction begins after a
  // checkpoint has copied all of it. The background checkpoints run beside
  // the writer and never quite catch up, so the WAL grew to the size of the
  // whole graph (9.3 GB beside the 8.8 GB file of the Linux sources'
  // graph): twice the disk space, and the page cache full of frames already
  // copied. While checkpoints are deferred: the WAL size, in frames, past
  // which the next transaction first waits for a checkpoint, so that its
  // write starts the WAL over (unless a reader still reads from it), and
  // whether a commit found the WAL past it.
  int wal_restart_frames_ = 0;
  bool wal_restart_due_ = false;
  // This process's own bulk load: what its end builds, and the store's
  // load lock, held until then.
  LoadRecord own_load_;
  LoadLock own_load_lock_;
  // The thread that finishes a cut load the open could not finish (see
  // finish_cut_load); stopped before anything else goes.
  std::mutex cut_load_mutex_;
  std::condition_variable cut_load_wake_;
  bool cut_load_stopping_ = false;
  std::thread cut_load_waiter_;
  // Made by the first read_ahead_writes; stopped first of all (declared
  // last), while the file is still open.
  std::mutex read_ahead_mutex_;
  std::unique_ptr<WriteReadAhead> read_ahead_;
  // The pages kept resident (see keep_upper_pages_resident), the indexes
  // asked for by name, the thread of the last walk (joined before the
  // next and in the destructor) and when it began.
  std::mutex resident_mutex_;
  std::unique_ptr<ResidentPages> resident_;
  std::set<std::string> resident_indexes_;
  std::thread resident_walk_;
  std::atomic<bool> resident_walking_{false};
  std::optional<std::chrono::steady_clock::time_point> resident_walked_;
  // The kept trees' roots by name and the page size, as the last walk read
  // them (for read_ahead_insert_siblings, which reads no schema).
  std::mutex resident_roots_mutex_;
  std::map<std::string, std::uint32_t> resident_roots_;
  std::size_t resident_page_size_ = 0;
};

template <typename Read>
auto Database::on_reading_connection(Read read) -> decltype(read(std::declval<Connection&>())) {
  if (in_memory_ || reads_nest()) {
    std::lock_guard lock(writer_mutex_);
    return read(*writer_);
  }
  auto reader = take_reader();
  if (!reader) return base::fail("could not open a reader connection on {}", path_);
  auto result = read(*reader);
  return_reader(std::move(reader));
  return result;
}

// A transaction scope (see Database::begin_transaction). Movable, not copyable.
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  base::Status commit();
  // Commits what the scope wrote so far (readers see it from here) and goes
  // on in a new transaction on the same writer, which no other thread of
  // this process takes in between: a write whose first rows are wanted
  // soon commits them first and the rest right after. A failure ends the
  // scope (what was committed stays). Not for a bulk load's scope.
  base::Status commit_and_go_on();
  void rollback();

 private:
  friend class Database;
  explicit Transaction(Database* db) : db_(db) {}
  Database* db_;
};

}  // namespace datalog
