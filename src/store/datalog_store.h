// DatalogStore: the handle on one project's embedded graph database (a
// Datalog database over SQLite in one file, usually graph.datalog in the
// project's cache folder) holding the code graph and its side relations.
//
// Copies of a handle share the engine and the two pending lists. The handle
// is used from several threads at once (tool handlers, the index worker, the
// watcher) and several processes may open one file: opening takes an
// exclusive lock beside the file for its set-up only; later scripts wait out
// a busy database for up to 30 s. Each pending list has its own mutex; no
// member holds both at once, nor any lock while it sleeps.
//
// Members are grouped by concern, each group implemented in its own file.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <atomic>
#include <memory>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/edit_trace.h"
#include "base/error.h"
#include "datalog/database.h"
#include "datalog/value.h"
#include "parse/code_records.h"
#include "parse/file_graph.h"
#include "store/graph_import_rows.h"
#include "store/graph_rows.h"
#include "store/kept_candidates.h"
#include "store/macro_callers.h"
#include "store/script_engine.h"
#include "store/side_rows.h"
#include "store/smelt_triple.h"
#include "store/store_call_reader.h"

namespace datalog_store {

// The version `ensure_schema` writes; a lower stored version means the code
// graph relations are rebuilt (and the project must be indexed again).
inline constexpr std::int64_t SCHEMA_VERSION = 6;
// The cg_meta key whose row says every stored file's calls are recorded.
inline constexpr std::string_view kLinksRecordedKey = "links_recorded";
// The cg_meta key whose row says every stored call edge holds every line
// its caller calls the callee at (see parse/repeated_calls.h): not for a
// graph an older build wrote, until each of its files has been written
// again.
inline constexpr std::string_view kCallLinesRecordedKey = "call_lines_recorded";
// The cg_meta key whose row says the control-flow blocks and def-use
// variables hold zero-based rows, as every other node of a file does: not
// for a graph an older build wrote (one-based lines) until it is converted.
inline constexpr std::string_view kFlowRowsKey = "flow_rows_zero_based";

// The lock file beside a database: its path with the extension "openlock".
std::filesystem::path open_lock_path(const std::filesystem::path& db_path);

// Opens the engine on a database file: under the exclusive open lock, puts
// the file into WAL mode, then opens the engine. Used by the openers only.
// `flush` false: see datalog::OpenOptions::flush.
base::Result<std::shared_ptr<ScriptEngine>> open_sqlite_wal(const std::filesystem::path& path,
                                                            const std::string& path_text, bool flush = true,
                                                            bool read_snapshot = false);

class DatalogStore {
 public:
  // ---- Opening (open_store.cpp) ----
  // Always sets the schema up with migration.
  // `flush` false: nothing written is flushed to disk, for a scratch graph
  // read once and removed.
  static base::Result<DatalogStore> open_migrating(const std::filesystem::path& path, bool flush = true);
  // Sets the schema up (without migration) only when the store does not
  // answer the code_node probe.
  static base::Result<DatalogStore> open(const std::filesystem::path& path);
  // A read-only view of an existing store as it stood when opened (see
  // datalog::OpenOptions::read_snapshot): every query of the handle sees
  // that one state while other processes go on writing, and every write
  // fails. Fails, changing nothing, when the file is missing or its schema
  // is older than this build's (a store that would need migrating).
  static base::Result<DatalogStore> open_read_snapshot(const std::filesystem::path& path);
  // A private store in memory, set up with migration (tests, scratch work).
  static base::Result<DatalogStore> open_in_memory();
  // A store over a given engine and clock, no set-up (tests inject fakes).
  static DatalogStore with_engine(std::shared_ptr<ScriptEngine> engine,
                                  std::shared_ptr<RetryClock> clock = steady_retry_clock());

  // The name of the project's root folder when it is a Python package
  // itself (call_targets::Resolver), given by whoever opens the store for a
  // project; empty otherwise.
  void set_python_root_package(std::string name) { python_root_package_ = std::move(name); }

  // Marks a store no other connection or process writes (a scratch graph
  // read once and removed): call resolution then links the due callers in
  // far larger groups, since the small ones exist only so that another
  // writer's edit waits for one short group, and each group reads again
  // the names and holders its calls need, many of them the same.
  void set_sole_writer() { sole_writer_ = true; }

  // ---- Backup (store_backup.cpp) ----
  // Writes a consistent snapshot of the whole database into a new file at
  // `target` (which must not exist yet), while other connections and
  // processes may go on writing; fails with the engine's error text.
  // `flushed` false: the copy is not flushed to disk (one read once and
  // dropped, never one published for later runs).
  base::Status backup(const std::filesystem::path& target, bool flushed = true);

  // ---- What the code graph holds (script_runner.cpp) ----
  // A text that changes whenever a commit may have changed code_node or
  // code_edge, read by any process alike (see
  // datalog::Database::write_stamp): a copy of the graph built when it was
  // some text is current while it still is. Fails when the engine keeps no
  // stamps.
  base::Result<std::string> code_graph_stamp();
  // Whether the engine keeps write stamps at all (a fake in a test may not).
  bool keeps_write_stamps() const { return engine_->database() != nullptr; }
  // The read-ahead of an edit's new rows' pages (see graph_writes.cpp):
  // lookups run and failed so far, once those queued have run; none on
  // a store without a database file.
  datalog::Database::ReadAheadCounts read_ahead_counts() const {
    datalog::Database* database = engine_->database();
    return database != nullptr ? database->read_ahead_counts() : datalog::Database::ReadAheadCounts{};
  }
  // Whether another thread waits for the store's writer (in
  // datalog::Database::begin_transaction: an edit's write, as a rule,
  // never work that would step aside anyway); false without a database.
  bool writer_asked_for() const {
    datalog::Database* database = engine_->database();
    return database != nullptr && database->writers_waiting() > 0;
  }
  // Returns once those waiting have had the writer, `limit` at most (see
  // datalog::Database::let_waiting_writers_in).
  void let_waiting_writers_in(std::chrono::milliseconds limit) {
    if (datalog::Database* database = engine_->database()) database->let_waiting_writers_in(limit);
  }
  // Starts reading, ahead of other read-ahead, the pages the symbols write
  // of the file at `file_path` (its ids under `id_stem`) reads first (see
  // graph_writes.cpp); returns at once.
  void read_ahead_file_rows(std::string_view file_path, std::string_view id_stem);
  // Keeps the upper pages of the trees an edit's reads go down first
  // resident (see graph_writes.cpp); returns at once.
  void keep_edit_pages_resident();
  // Starts reading, ahead of other read-ahead, the leaves the parsed
  // file's symbols sit in or will enter in the trees keyed by their ids
  // (see graph_writes.cpp); returns at once.
  void read_ahead_parsed_rows(const graph::FileGraph& file);
  // The same for the functions and methods of the file's graph whose names
  // `recorded` (the names the file held at its last index) lacks: the
  // leaves their new rows enter in the index on names, with the siblings
  // an insert there reads, and in the recorded calls' index on names, read
  // from the parse's end rather than once the write has the stored ids.
  void read_ahead_new_functions(const graph::FileGraph& file, const std::set<std::string, std::less<>>& recorded);
  // The database file behind the store; none for an in-memory store or an
  // engine without a database.
  std::optional<std::filesystem::path> database_file() const;

  // ---- Schema (schema.cpp) ----
  // Creates every relation and migrates an older store; never fails.
  void ensure_schema(bool migrate);
  // Lays out an older store's shared copies by file, and keys its recorded
  // calls by what each says of its target (see schema.cpp).
  void lay_out_copies_by_file();
  void key_call_sites_by_evidence();
  void keep_every_call_line();
  void store_flow_lines_as_rows(bool created_code_graph);

  // ---- Running scripts (script_runner.cpp) ----
  // Retries while the database is busy (25 ms doubling to 3 s, for 30 s);
  // other errors come back at once as "Datalog error: {}".
  base::Result<datalog::QueryResult> run_script(std::string_view script, datalog::Mode mode);
  // The same within `options.timeout` (when set): the busy retry stops at
  // that bound too, and the engine stops a script that runs past it.
  base::Result<datalog::QueryResult> run_script(std::string_view script, datalog::Mode mode,
                                                datalog::RunOptions options);
  // run_script, mutable; dumps the failing script under CV_DEBUG_DATALOG.
  base::Result<datalog::QueryResult> execute(std::string_view script);
  // execute with named parameters ($name in the script).
  base::Result<datalog::QueryResult> execute(std::string_view script, const datalog::Params& params);
  // A row import with the same busy retry; errors carry the engine's text.
  base::Status import_rows(const std::string& relation, const std::vector<std::string>& headers,
                           const std::vector<datalog::Row>& rows);

  // ---- Writing the code graph (graph_writes.cpp) ----
  base::Status put_nodes(const std::vector<parser::CodeNode>& nodes);
  // Records placeholder calls and inheritance links in the pending lists,
  // then writes every edge but the placeholder calls.
  base::Status put_edges(const std::vector<parser::CodeEdge>& edges);
  // A transaction scope on the engine (see datalog::Database::begin_transaction):
  // this thread's writes join it until it commits. Fails when the engine
  // offers none, or one is open on this thread already.
  base::Result<datalog::Transaction> begin_transaction();
  // put_nodes, then put_edges, in one transaction when the engine offers
  // one (a failure writes nothing then).
  base::Status put_graph(const graph::FileGraph& file);
  // A node several files hold (an import, an include) is stored once,
  // shown with the first of its holders by path. When that file drops it,
  // the node moves to the next holder, a file nobody wrote: copies of the
  // node list kept in memory, patched by the files written, would miss it
  // there. `report` hears those files (stored forms) once the write that
  // moved the node is committed; set by the store's owner, shared by its
  // copies.
  void on_shared_nodes_moved(std::function<void(const std::set<std::string>&)> report);
  // Hands the files shared nodes moved to so far to that report. A write
  // in a transaction of its own reports them after its commit; whoever
  // holds a transaction the writes join calls this after committing it.
  void report_shared_nodes_moved();
  // A bulk load of the code graph into a store whose graph was empty when
  // the load began, inside this thread's open transaction scope: the code
  // graph's secondary indexes are built once at the end instead of row by
  // row (see datalog::Database::begin_bulk_load). end_bulk_load builds them
  // again; it is due once the load is over, whether it went well or not. A
  // load whose process never got there is finished by the next open.
  base::Status begin_bulk_load();
  base::Status end_bulk_load();
  // Once the writes after a bulk load are done: its WAL copied into the
  // file and emptied (see datalog::Database::empty_wal), so that a process
  // ended right after the load leaves no WAL for the next open to read.
  // Whether the WAL is empty now.
  base::Result<bool> empty_wal_after_load();
  // The callers a target needs at the load's end for its edges' call lines
  // to be kept beside it (see call_edges_touching): a cold read of twenty
  // thousand of them was seconds, one of a thousand is a tenth of one.
  static constexpr std::size_t kManyCallers = 1000;
  // Lists again the targets of `min_callers` callers or more (what a bulk
  // load's end does with kManyCallers); nothing for a store in memory.
  base::Status list_targets_of_many_callers(std::size_t min_callers);
  // During a bulk load: builds the indexes of code_node now (names and
  // files), while readers go on; end_bulk_load builds the edges' then.
  base::Status build_node_indexes();
  // During a bulk load, once the resolvers have written: the index on edge
  // targets, in a commit of its own, so that reads of the calls into a node
  // use it while end_bulk_load builds the rest (which then skips it).
  base::Status build_edge_target_index();
  // Builds the index on qualified node names where a store made before it
  // was kept lacks it (one pass over the nodes, once); see
  // datalog::Database::keys_qualifying.
  base::Status build_qualified_name_index();
  // put_graph of the files' graphs one after the other, written as one
  // graph (files that are added together, none replacing another).
  base::Status put_graphs(std::span<const graph::FileGraph* const> files);
  // put_graphs of graphs whose import was prepared beforehand (see
  // graph_import_rows.h): the same rows, pending links and failures. Takes
  // the pending links out of the prepared graphs and settles their
  // crossings, so each is written once.
  base::Status put_prepared_graphs(std::span<const PreparedFile> files);
  // Makes the store hold exactly the file's given nodes and the given edges
  // from them; unchanged nodes are not rewritten.
  base::Status replace_file_graph(const graph::FileGraph& file);
  // Which of a file's rows a write replaces: all, all but its control-flow
  // blocks and def-use variables (parser::is_flow_node_id) with the edges
  // at them, or those only.
  enum class FileRows { All, AllButFlow, FlowOnly };
  // replace_file_graph of one part of the file's rows, in a transaction of
  // its own; the other part is neither read as stale nor written. A C
  // file's rows are mostly blocks, and a line put above them rewrites every
  // one: written as AllButFlow then FlowOnly, the first commit, which makes
  // an edit's new names visible, does not wait for them. Between the two,
  // readers see the new symbols beside the old blocks and variables, and no
  // edge from or at a node that is not there (a symbol that goes takes its
  // flow edges with it).
  base::Status replace_file_rows(const graph::FileGraph& file, FileRows rows);
  // The same, asking `give_way` before it begins and between the write's
  // steps: once it says so, the write is rolled back and false comes back
  // (nothing of it written); true once written. A write that cannot have a
  // transaction of its own (a scope already open on this thread) never
  // gives way, since its steps commit one by one.
  base::Result<bool> replace_file_rows_unless(const graph::FileGraph& file, FileRows rows,
                                              const std::function<bool()>& give_way);
  // The flow rows' write (FlowOnly) for a write that may wait no longer,
  // in committed slices: the first reads the file's flow rows and removes
  // those that go (with every edge from or at them), each of the next puts
  // at most kFlowRowsPerSlice new, moved or rewritten rows (fewer when
  // their reads are slow, see kFlowSliceLongest), the last marks what
  // follows. Between slices no transaction is open, `between` is
  // called (it may wait for edits) and the writer goes first to whoever
  // asked for it meanwhile, so an edit that comes while a file of
  // thousands of blocks is written waits for one slice, not the whole
  // write. After any slice readers see no edge from or at a node that is
  // not there; until the last slice commits they may see the file's blocks
  // and variables part-way (some not there yet, some with their old lines,
  // some without their edges), as they saw the old ones beside the file's
  // new symbols before.
  // `stop` (a newer write of the file) is asked between steps and inside
  // statements: once it says so the slice under way rolls back and false
  // comes back; the slices before it stay, and any write of the file's
  // flow rows reads what is stored, so a later one finishes the work. A
  // file whose write stopped or failed part-way is not whole until written
  // again, as after a failed write.
  // A slice also ends once it has held the writer for
  // kFlowSliceLongest, and its batches shrink when their cold reads take
  // longer than half that: on a busy disk a slice of 256 rows held the
  // writer for seconds.
  static constexpr std::size_t kFlowRowsPerSlice = 256;
  static constexpr std::chrono::milliseconds kFlowSliceLongest{20};
  base::Result<bool> replace_flow_rows_in_slices(
      const graph::FileGraph& file, const std::function<bool()>& stop, const std::function<void()>& between,
      std::chrono::steady_clock::duration longest_slice = kFlowSliceLongest);
  // The symbols write of an edit (AllButFlow): the nodes under new ids
  // commit first, with the callers of their names marked due, and the rest
  // follows in the next transaction on the same writer. With `rest_waits`,
  // asked once those nodes are in and between the rest's steps: once it
  // says so the rest is left undone (rolled back when it had begun) and
  // false comes back. The rest is then due: replace_file_rows of the same
  // graph (or the file's next write) does it, and needs nothing else, since
  // it is what such a write reading the store after the first commit does.
  // True once the whole write is in. A write that brings no new node, or a
  // new file, goes whole in one transaction.
  base::Result<bool> replace_file_symbols(const graph::FileGraph& file, const std::function<bool()>& rest_waits);
  // Reads, on the read-ahead's readers and with no writer held, the pages
  // the rest of the file's symbols write rewrites apart from the file's own
  // rows (see graph_writes.cpp), and waits for them: true once they are in
  // (or were given up for lost time), false when `stop` (may be empty)
  // says so first: the rest then waits too.
  bool read_rest_pages_before_the_writer(const graph::FileGraph& file, const std::function<bool()>& stop);
  base::Status delete_edges_from(const std::vector<std::string>& ids);
  // The rows of the links from other files into the stale overloads that
  // come back under a new id (their line moved), each retargeted at it.
  base::Result<std::vector<datalog::Row>> links_into_moved_overloads(
      const std::vector<std::string>& stale, const std::map<std::string, datalog::Row>& stored,
      const std::map<std::string_view, const parser::CodeNode*>& parsed, const std::set<std::string>& own_ids);
  // Removes the file's nodes and every edge left without a source node.
  base::Status delete_file(std::string_view file_path);
  base::Status sweep_orphan_edges();
  // The same sweep, its search on a reader (beside the writer's work) and
  // only the removal of what it found on the writer.
  base::Status sweep_orphan_edges_by_reader();
  base::Result<GraphCounts> counts();
  // Makes the store keep its node and edge counts from now on, where it
  // did not yet (a store loaded before they were kept): counted once, then
  // kept by every write, so that counts() reads a row each; and builds the
  // indexes on qualified names and for case, and the includes counter,
  // where it lacks them. Nothing during a bulk load (its end keeps them)
  // or for a store in memory.
  base::Status keep_counts();
  // Whether any node is stored: one page, where counts walk whole indexes.
  base::Result<bool> has_nodes();
  // The files the graph holds nodes of (memory notes' nodes lie in none).
  base::Result<std::vector<std::string>> file_paths();
  // The file of the node bearing this id; none when no node does.
  base::Result<std::optional<std::string>> file_of_node(std::string_view id);
  // Whether the node bearing this id is stored under that file, read from
  // the index on file paths (the pages a write of the file reads first)
  // rather than from the node table.
  base::Result<bool> file_holds_node(std::string_view file_path, std::string_view id);
  base::Result<std::vector<NodeEntry>> all_nodes();
  // all_nodes' rows (in its order) of the nodes stored under one of the
  // file paths: point lookups through the index on file paths.
  base::Result<std::vector<NodeEntry>> nodes_of_files(const std::vector<std::string>& file_paths);
  // all_nodes' rows (in its order) of the nodes named one of `names` or
  // bearing one of `ids`: point lookups through the index on names and the
  // node key, for a reader answering one name before it holds every node.
  base::Result<std::vector<NodeEntry>> nodes_named_or_with_ids(const std::vector<std::string>& names,
                                                               const std::vector<std::string>& ids);
  // all_nodes' rows (in its order) of the nodes whose name ends with "::"
  // and `name` (`Worker::run` for run): one pass over the index on names.
  base::Result<std::vector<NodeEntry>> nodes_qualifying(std::string_view name);
  // At most `limit` nodes whose name begins with `prefix` (case as given),
  // in the order of the index on names: a range of that index, however
  // large the graph.
  base::Result<std::vector<NodeEntry>> nodes_named_from(std::string_view prefix, std::uint64_t limit);
  // The fields' types the class-like nodes of `class_ids` keep (each one's
  // text of parser::encode_field_types), by id; a node keeping none is
  // left out. Point lookups through the node key.
  base::Result<std::map<std::string, std::string>> stored_field_types(const std::vector<std::string>& class_ids);
  // The first `limit` nodes of the type in key order (all_nodes' order):
  // the read stops at them rather than listing every node.
  base::Result<std::vector<NodeEntry>> first_nodes_of_type(std::string_view node_type, std::uint64_t limit);
  // Whether a CALLS edge ends at a call placeholder ("call_" and a name, the
  // target form of older stores), whose callee only the whole node list
  // decides: a range read of the index on targets.
  base::Result<bool> has_call_placeholders();
  // call_edges' rows (in its order) going out of one of `sources` or into
  // one of `targets`: lookups through the edge key and the index on
  // targets.
  // The sources of the CALLS edges into `targets`, each once, in order:
  // one range of the index on targets (it holds the key).
  base::Result<std::vector<std::string>> call_sources_into(const std::vector<std::string>& targets);
  // The same for edges of every relation; and every edge going out of one
  // of `sources`, in key order: what a copy of every edge reads back for
  // the nodes written since.
  base::Result<std::vector<std::string>> edge_sources_into(const std::vector<std::string>& targets);
  base::Result<std::vector<EdgeEntry>> edges_out_of(const std::vector<std::string>& sources);
  base::Result<std::vector<CallEdge>> call_edges_touching(const std::vector<std::string>& sources,
                                                          const std::vector<std::string>& targets);
  // The callers of those of `targets` that had kManyCallers or more when
  // the last bulk load ended, from the copy of their edges and callers'
  // nodes kept beside the edges (a few hundred pages in a row, where the
  // nodes themselves lie on a page per calling file); none when the store
  // keeps no such copy.
  base::Result<std::optional<ListedCallers>> listed_callers(const std::vector<std::string>& targets);
  // The CALLS edges into `targets` (each id with its node's stored file),
  // in call_edges_touching's order, while a load into an empty graph has
  // its index on targets dropped and no call linked across files yet:
  // every CALLS edge then joins two nodes of one file, whose ids all begin
  // with the file's prefix, so one range of the edge key per file finds
  // them, where a read by target passes over every edge written (seconds
  // on the Linux tree, at each call). None otherwise: the index on
  // targets serves, or a link across files may be stored.
  base::Result<std::optional<std::vector<CallEdge>>> calls_into_unlinked_load(
      const std::vector<std::pair<std::string, std::string>>& targets);
  base::Result<std::vector<EdgeEntry>> all_edges();
  // all_nodes, all_edges and call_edges row by row in the same order and
  // with the same rows, without collecting them: one pass over the table
  // on a reader, no copy of any text, no sort. A busy database is waited
  // out while no row has gone out.
  base::Status scan_all_nodes(const std::function<void(const NodeEntryView&)>& visit);
  base::Status scan_all_edges(const std::function<void(const EdgeEntryView&)>& visit);
  base::Status scan_call_edges(const std::function<void(const CallEdgeView&)>& visit);
  // scan_all_nodes' and scan_all_edges' rows cut into pieces scanned side
  // by side on up to `threads` threads (datalog::Database::
  // scan_columns_in_pieces): `begin_piece(n)` gives, on the thread that
  // scans piece n, the visitor of its rows; the result lists the pieces in
  // dump order, and `stored_rows` (when given) every row stepped through,
  // those left out included. One piece on an engine without a database of
  // its own.
  base::Result<std::vector<std::size_t>> scan_nodes_in_pieces(
      std::size_t threads, const std::function<std::function<void(const NodeEntryView&)>(std::size_t)>& begin_piece,
      std::int64_t* stored_rows = nullptr);
  base::Result<std::vector<std::size_t>> scan_edges_in_pieces(
      std::size_t threads, const std::function<std::function<void(const EdgeEntryView&)>(std::size_t)>& begin_piece,
      std::int64_t* stored_rows = nullptr);
  base::Status put_memory_node(std::string_view id, std::string_view text, std::string_view project,
                               std::string_view created_at);
  base::Status link_memory(std::string_view memory_id, std::string_view target_id, std::string_view relation,
                           std::string_view target_name);
  // Whether the graph holds any memory note's node of this namespace.
  base::Result<bool> has_memory_nodes(std::string_view project);

  // ---- Cross-file link records (link_records.cpp) ----
  // The links the resolvers work from are kept in the store, written in
  // the same transaction as the file whose graph gives them: each call a
  // file could not link within itself, and the sources whose links across
  // files are due (a file written or removed, or a name they call or
  // inherit from defined or removed elsewhere). A resolution relinks the
  // due sources from those records, so a run that never resolved (killed,
  // or ended first) leaves its work to any later run of any process.
  //
  // The calls and inheritance links due, as the resolvers will take them:
  // in (source, line, callee) and (source, name) order; empty when the
  // store cannot be read.
  std::vector<PendingCall> pending_calls();
  std::vector<PendingInheritance> pending_inheritance();
  // Makes every source's links due, so that the next resolutions relink
  // the whole graph from its records. `none_stored`: the graph holds no
  // link across files yet (a load into an empty graph), so none need
  // removing first.
  base::Status mark_all_links_due(bool none_stored = false);
  // Whether every stored file's calls are recorded: not for a graph an
  // older build wrote, until each of its files has been written again.
  base::Result<bool> links_recorded();
  // Also says every call line is recorded: what records the links writes
  // every file.
  base::Status set_links_recorded();
  // Whether every call edge holds all its lines (kCallLinesRecordedKey).
  base::Result<bool> every_call_line_recorded();
  // Whether the graph holds no call linked across files yet: a load into
  // an empty graph whose cross-file resolution has not landed (it clears
  // the flag this reads in the transaction that writes its links).
  base::Result<bool> no_cross_file_calls_stored();

  // ---- Code graph read queries (graph_queries.cpp) ----
  base::Result<std::vector<std::string>> callees_of(std::string_view name);
  base::Result<std::vector<std::string>> callers_of(std::string_view name);
  base::Result<std::vector<CallSite>> callees_with_sites(std::string_view name);
  base::Result<std::vector<CallSite>> callers_with_sites(std::string_view name);
  // The recorded calls whose callee is `name` (its last part, exactly) and
  // whose caller has no CALLS edge to a node of that name, at most `limit`
  // of the name's records read (`more` says some were left), in the
  // store's order; of those, only the ones `kept` says.
  base::Result<UnlinkedCalls> unlinked_calls_named(std::string_view name, std::size_t limit,
                                                   RecordedCalls kept = RecordedCalls::Every);
  // The same records, the linked ones kept: every call of `name` as written.
  base::Result<UnlinkedCalls> calls_named(std::string_view name, std::size_t limit);
  // The one definition every call recorded under `name` (written as the
  // bare name, of its first `limit` records) is linked to at its line,
  // when that definition bears another name (called_as.cpp); none when the
  // calls are unlinked or reach different definitions.
  base::Result<std::optional<NodeEntry>> definition_called_as(std::string_view name, std::size_t limit);
  // The recorded callers of `name` (its last part) whose cross-file links
  // are due, with their files (link_records.cpp).
  base::Result<CallersBeingLinked> callers_being_linked(std::string_view name);
  // The same in two steps: the due callers' ids, then each told by its
  // file and name, from `known` where it holds them, else from the store.
  base::Result<DueCallers> due_callers_named(std::string_view name);
  base::Result<CallersBeingLinked> callers_being_linked_of(const DueCallers& due, const KnownCaller& known);
  // The callers named `name` themselves whose cross-file links are due.
  base::Result<CallersBeingLinked> named_callers_being_linked(std::string_view name);
  base::Result<std::vector<ReferenceSite>> references_to(std::string_view name);
  base::Result<std::vector<TypeUsage>> type_usages(std::string_view type_name,
                                                   std::optional<std::string> usage_kind);
  base::Result<std::vector<FunctionEntry>> list_functions();
  base::Result<std::vector<SymbolEntry>> list_symbols();
  base::Result<std::vector<CallEdge>> call_edges();
  base::Result<std::vector<FileCallPair>> cross_file_call_pairs();
  // Import pairs whose name contains the term (any case), sorted, each once.
  base::Result<std::vector<FileImport>> file_imports(std::string_view term);
  // Every file's every import, as read for file_imports, and the pairs of
  // them that file_imports(term) gives: a caller asking with several terms
  // reads the edges once (a whole read of the store's edges on a large
  // tree).
  base::Result<std::vector<FileImport>> every_file_import();
  // `root_package`: the name the project's root folder is imported by when
  // it is a package itself (python_root_package), which its relative
  // imports stand for in full.
  static std::vector<FileImport> imports_matching(const std::vector<FileImport>& every, std::string_view term,
                                                  std::string_view root_package = {});
  // Whether one import of a file matches `term` as imports_matching reads
  // it: a name in any case, a dotted module a `from` import names in its
  // own case.
  static bool import_matches(std::string_view file_path, std::string_view import_name, std::string_view term,
                             std::string_view root_package = {});
  base::Result<std::optional<SymbolMeta>> get_symbol_meta(std::string_view id);
  // The id of the one non-MEMORY node bearing the name; none when not one.
  base::Result<std::optional<std::string>> unique_node_id(std::string_view name);
  base::Result<std::vector<MemoryNote>> memory_notes_about(std::string_view name);
  base::Result<std::vector<MemoryNote>> memory_notes_for_file(std::string_view file_path);
  // Removes the edges with that target_name; the count of removed rows, 0
  // when the script failed.
  std::size_t delete_edges_by_target_name(std::string_view value);

  // ---- Impact (impact_query.cpp) ----
  base::Result<ImpactAnalysis> impact(std::string_view name, std::uint32_t depth);
  // The same walk from one node alone, for a caller that knows which
  // definition it means: a name's walk starts from every namesake, so a
  // method named like others ("run") would take on all of their callers.
  base::Result<ImpactAnalysis> impact_of_node(std::string_view id, std::uint32_t depth);

  // ---- Cross-file call resolution (call_resolution.cpp) ----
  // What one group of a resolution landed: edges written, old links
  // removed, and the callers whose links changed (none: any may have, as
  // when every caller was due or old placeholder edges went).
  struct CallGroupOutcome {
    std::size_t written = 0;
    std::size_t removed = 0;
    std::optional<std::set<std::string>> relinked;
    // The same group by distinct links, as the graph holds them: links it
    // did not hold before (`created`), links written again as it held them
    // (`kept`: a relinking mostly makes what was there), and old links
    // gone for good (`dropped`). What a report of the run says it did.
    std::size_t created = 0;
    std::size_t kept = 0;
    std::size_t dropped = 0;
  };
  // How a caller follows a resolution that goes in groups.
  struct CallResolutionHooks {
    // Asked between groups: true ends the run there, the callers of the
    // groups not run still due for the next run.
    std::function<bool()> stop_requested;
    // Called after each group's commit, on the resolving thread.
    std::function<void(const CallGroupOutcome&)> landed;
    // Asked inside each group's write (a run over some callers, not one of
    // every caller), as a write that gives way is (datalog/writes_give_way.h):
    // true rolls the group back, and it is matched and written again once
    // `wait_for_way` has returned, from the graph as it is then. A group
    // gives way at most kMostGroupYields times, then goes through. Also
    // asked between groups: while it says no, the groups grow (a grown
    // group that gives way goes back and is taken again at the first
    // size). Must be cheap and must not use the store; `wait_for_way` runs
    // outside any transaction (none: the group is tried again at once).
    std::function<bool()> give_way;
    std::function<void()> wait_for_way;
    // Given where every node write of this process is journalled (the
    // watcher's), a run over some callers keeps the called names' nodes
    // for the next runs (see KeptCandidates) rather than read them again.
    WrittenFilesJournal written_files;
  };
  // How often one group of a resolution gives way before it goes through
  // whatever asks: a stream of edits that never leaves the writer free
  // still lets the links in.
  static constexpr int kMostGroupYields = 16;
  // Relinks the due callers: their links across files are removed and a
  // CALLS edge written for each recorded call that names a function of
  // another file of the same language family; the count of edges written.
  // The due callers go in groups of a bounded number of calls, each
  // matched beside the writer and written in a transaction of its own, so
  // that an edit's write waits for one group at most rather than for the
  // whole run (a write asked for while a group is written goes before the
  // next group). Every caller is relinked from the graph as it is when its
  // group is matched, so the outcome is that of one run over them all.
  // When a group's read or write fails nothing of that group is written,
  // its callers and those of the later groups stay due for the next run,
  // and the error is returned (the groups before it stay landed). Every
  // caller at once (a load into an empty graph) is one group. `removed`,
  // when given, gets the count of old links the landed groups removed
  // (most of them written again); `relinked`, the callers whose links were
  // replaced (none when the run may have replaced any).
  base::Result<std::size_t> resolve_calls(std::size_t* removed = nullptr,
                                          std::optional<std::set<std::string>>* relinked = nullptr,
                                          const CallResolutionHooks& hooks = {});
  // resolve_calls over the due callers whose nodes lie in `files` alone
  // (paths as stored): a file just written has its own calls into other
  // files linked at once, while the callers elsewhere that its names
  // concern wait for the next whole run. Same resolver, same groups and
  // the same settling of due marks, so the outcome is the one a whole run
  // gives those callers. Nothing while every caller is due: the whole run
  // that flag waits for links them.
  base::Result<std::size_t> resolve_calls_in_files(const std::set<std::string>& files,
                                                   const CallResolutionHooks& hooks = {});
  // Reads every C file's macros for the callers a later write marks due
  // (macro_callers.h), unless read already: the linking of a running
  // watcher does it after its first run, so that the first edit that
  // touches a name need not.
  base::Status read_macro_callers();
  // Whether that read is done (the first that needs it, or the one above).
  bool macro_callers_read() const;

  // ---- Inheritance resolution (inheritance_resolution.cpp) ----
  // Relinks the due heirs: each stored inheritance placeholder of theirs is
  // tied to a real type node of its base's name; the count of edges
  // written. A failed read or write writes nothing; they stay due.
  base::Result<std::size_t> resolve_inheritance(std::size_t* removed = nullptr);
  // The same over the due heirs whose nodes lie in `files` alone (paths as
  // stored): a file just written has its own classes tied to their bases
  // at once, where a whole run waited for the queue to be idle; the heirs
  // of other files that its types concern wait for that run. Candidates
  // come by name through the indexes (a whole run reads every node once).
  // Nothing while every heir is due: the whole run links them.
  base::Result<std::size_t> resolve_inheritance_in_files(const std::set<std::string>& files,
                                                         std::size_t* removed = nullptr);

  // ---- Route flow (route_flow_query.cpp) ----
  // The handler whose framework role mentions the route (and method), and
  // the nodes it reaches over CALLS edges within five levels, each layered.
  base::Result<RouteFlow> role_call_chains(std::string_view route, std::optional<std::string> method);

  // ---- Documents (document_relations.cpp) ----
  // Replaces the document's row and chunks in one transaction when the
  // engine offers it; fails only when the document row cannot be written.
  base::Status replace_document(const DocumentMeta& meta, const std::vector<DocChunkRow>& chunks);
  base::Result<std::vector<DocumentEntry>> list_documents();
  base::Result<std::vector<DocHeading>> document_headings(std::string_view doc_id);
  // The matching chunks rendered as "## heading\n\ntext" (text alone
  // without a heading).
  base::Result<std::vector<std::string>> document_chunks(std::string_view doc_id, std::string_view query);
  // Chunks whose heading, else text, contains the query in any case; an
  // empty query selects all; chunk_index order.
  base::Result<std::vector<DocSection>> search_document_chunks(std::string_view doc_id, std::string_view query);
  base::Result<std::vector<ExportedDocument>> export_documents();

  // ---- Knowledge and insights (knowledge_relations.cpp) ----
  // The count of knowledge notes after the write.
  base::Result<std::int64_t> save_knowledge(std::string_view subject, std::string_view note,
                                            const std::vector<std::string>& tags,
                                            const std::vector<std::string>& linked_names);
  base::Result<std::optional<KnowledgeRecord>> get_knowledge(std::string_view subject);
  base::Result<std::vector<KnowledgeRecord>> list_knowledge();
  base::Result<std::vector<KnowledgeRecord>> search_knowledge(std::string_view term);
  base::Result<bool> delete_knowledge(std::string_view subject);
  // The notes whose linked names hold exactly this name, in stored order.
  base::Result<std::vector<KnowledgeRecord>> knowledge_linked_to(std::string_view name);
  // False when the same triple from the same source is stored already or
  // its confidence is below 0.5.
  base::Result<bool> store_insight(const store::SmeltTriple& triple, std::string_view source_hash);
  base::Result<std::vector<InsightRecord>> insights_min_confidence(std::string_view term, double min_confidence);
  // The insights linked to the name, with their linked names; counts the
  // recall.
  base::Result<std::vector<InsightRecord>> recall_insights(std::string_view node_name);
  // Removes never-recalled insights of tier 2, and of tier 1 below the
  // minimum; the count removed.
  base::Result<std::int64_t> prune_insights(double min_tier1_confidence);
  base::Result<InsightStats> insight_stats();

  // ---- Biographies (biography_relations.cpp) ----
  // These and the embedding members pass values as named parameters and go
  // to the engine directly, without the busy retry.
  base::Result<std::optional<BiographyRecord>> get_biography(std::string_view entity_id, std::string_view level);
  base::Status upsert_biography(std::string_view entity_id, std::string_view level, std::string_view text,
                                const std::vector<float>& vector, std::string_view hash, std::string_view model);
  base::Result<std::optional<std::string>> get_biography_hash(std::string_view entity_id, std::string_view level);

  // ---- Symbol embeddings (embedding_relations.cpp) ----
  // One row per symbol: a write with another model replaces the row.
  base::Status upsert_embedding(std::string_view symbol_id, std::string_view model, const std::vector<float>& vector,
                                std::string_view hash);
  base::Result<std::optional<std::string>> get_embedding_hash(std::string_view symbol_id, std::string_view model);
  base::Result<std::int64_t> embedding_count(std::string_view model);
  base::Result<std::vector<SymbolVector>> load_embeddings_for_model(std::string_view model);
  // Never fails: an engine error is dropped.
  void delete_all_embeddings();


  // The labels the kept headers are good under now (see HeadersLabels);
  // none when the store keeps no "includes" counter.
  base::Result<std::optional<HeadersLabels>> headers_label();
 private:
  // unlinked_calls_named and calls_named: the records of `name`, those of
  // callers with an edge to a node of the name left out when asked.
  base::Result<UnlinkedCalls> call_records_named(std::string_view name, std::size_t limit, bool unlinked_only,
                                                 RecordedCalls kept);
  // Of call_records_named: the first `limit` records of `name` (`more`
  // says some were left), as (source, callee, call_line, later_lines,
  // evidence) rows; member_call_records keeps only the calls on objects
  // among them.
  base::Result<std::vector<datalog::Row>> call_records_of_name(std::string_view name, std::size_t limit, bool& more);
  base::Result<std::vector<datalog::Row>> member_call_records(std::string_view name, std::size_t limit, bool& more);
  // The backwards walk of impact() and impact_of_node() from its start ids,
  // filling the entries and the total score of `analysis`.
  base::Status walk_impact(ImpactAnalysis& analysis, const std::vector<std::string>& start, std::uint32_t depth);

  // What the resolvers relink: calls, or inheritance links.
  enum class LinkKind { Calls, Bases };
  // The due sources of one kind as a resolution read them: each source's
  // mark, which any later marking replaces, so that only what is still as
  // read is settled by the write.
  struct DueLinks {
    // Every source (then `sources` holds those marked besides).
    bool all = false;
    // With `all`: no link was stored yet when every source became due.
    bool none_stored = false;
    std::string all_mark;
    std::map<std::string, std::string> sources;
    bool empty() const { return !all && sources.empty(); }
  };
  // The sources a resolution's write may relink: those whose marks are
  // unchanged since the read (with `all`, every source but `skipped`).
  struct SettledLinks {
    bool all = false;
    bool none_stored = false;
    std::set<std::string> sources;
    std::set<std::string> skipped;
    bool covers(const std::string& source) const {
      return all ? !skipped.contains(source) : sources.contains(source);
    }
  };

  DatalogStore(std::shared_ptr<ScriptEngine> engine, std::shared_ptr<RetryClock> clock);
  base::Result<std::vector<datalog::Row>> read_rows(const std::string& script);
  // read_rows with named parameters (lists too), under the same busy retry.
  base::Result<std::vector<datalog::Row>> read_rows(const std::string& script, const datalog::Params& params);
  // `give_way` (may be null) is asked between the steps; `gave_way` tells
  // whether a failure is its answer. With `early` and `scope` (the write's
  // own transaction), a symbols write (AllButFlow) that brings new nodes
  // commits them first and writes the rest in the scope's next transaction
  // (see replace_file_symbols); the traced job's moments then stay those of
  // the first commit for as long as `marks_held` (set here) lives.
  struct NewNodesFirst {
    const std::function<bool()>* rest_waits = nullptr;
    // Set when the new nodes committed and the rest was left undone.
    bool rest_due = false;
    // Set once the rest's own transaction has begun (it may then give way
    // inside its statements).
    bool rest_begun = false;
    // The rest is left to the caller once the new nodes are in, whether
    // `rest_waits` says so or not (rest_due is set).
    bool rest_apart = false;
  };
  // With `slices` (a FlowOnly write), the rows put go in slices of at
  // most `slices->rows`, `slices->commit` ending one transaction and
  // beginning the next between them (see replace_flow_rows_in_slices).
  struct Slices {
    std::size_t rows = 0;
    // The longest a slice goes on adding batches (see in_batches).
    std::chrono::steady_clock::duration longest = std::chrono::steady_clock::duration::max();
    std::function<base::Status()> commit;
  };
  // Starts reading the pages the file's nodes not among `stored_ids` will
  // enter (see graph_writes.cpp); returns at once.
  void read_ahead_new_rows(const graph::FileGraph& file, const std::vector<std::string_view>& stored_ids,
                           const std::function<bool(std::string_view)>& own_node);
  // Starts reading the leaves of the file's stored rows (see
  // graph_writes.cpp); returns at once.
  void read_ahead_own_rows(const std::vector<std::string_view>& stored_ids);
  // Reads the file's stored nodes and their edges on a reader, before a
  // sliced write takes the writer (see graph_writes.cpp).
  void read_own_rows_before_the_writer(const graph::FileGraph& file);
  base::Status replace_file_graph_steps(const graph::FileGraph& file, FileRows rows,
                                        const std::function<bool()>* give_way = nullptr, bool* gave_way = nullptr,
                                        datalog::Transaction* scope = nullptr,
                                        std::optional<edit_trace::MarksHeld>* marks_held = nullptr,
                                        NewNodesFirst* early = nullptr, const Slices* slices = nullptr);
  // Writes the place, signature and role of nodes stored under the same id,
  // name, kind and file.
  base::Status update_node_places(const std::vector<const parser::CodeNode*>& nodes);
  // A row import of borrowed cells, with the same busy retry as import_rows.
  base::Status import_cells(const std::string& relation, const std::vector<std::string>& headers,
                            std::span<const datalog::CellRef> cells);
  // put_edges, with the files of some node ids known already (they are not
  // looked up in the store).
  base::Status put_edges_of(const std::vector<parser::CodeEdge>& edges, std::map<std::string, std::string> file_of);
  // put_nodes of the lists one after the other.
  base::Status put_node_lists(std::span<const std::vector<parser::CodeNode>* const> lists);
  // put_edges of the lists one after the other, with the files of some node
  // ids known already (they are not looked up in the store; the map borrows
  // texts that outlive the call).
  base::Status put_edge_lists(std::span<const std::vector<parser::CodeEdge>* const> lists,
                              std::unordered_map<std::string_view, std::string_view> file_of,
                              const std::set<std::string>* replaced = nullptr);
  // ---- Link records (link_records.cpp) ----
  // Within the caller's transaction: the call sites and due marks of the
  // placeholder edges of `lists` (calls and inheritance links). `replaced`:
  // the sources of the file written again, whose recorded calls the lists'
  // take the place of.
  base::Status record_links_of(std::span<const std::vector<parser::CodeEdge>* const> lists,
                               const std::set<std::string>* replaced = nullptr);
  // Marks the sources due for `kind`, each with one fresh mark.
  base::Status mark_due(LinkKind kind, const std::set<std::string>& sources);
  // Marks due every source that calls one of `call_names` or inherits
  // from one of `type_names` (both folded).
  base::Status mark_users_due(const std::set<std::string>& call_names, const std::set<std::string>& type_names);
  // The C macros whose bodies reach one of `names` (macro_callers.h),
  // every C file's macros read from the store at the first need.
  base::Result<std::set<std::string>> macros_reaching(const std::set<std::string>& names);
  // Marks due every caller in a C or C++ file whose include closure passes
  // through `file_path` (the files that include it, directly or through
  // other headers), and with `itself` the callers in the file too: their
  // calls' targets depend on which headers they see, which changes with
  // the file's includes, or with the header coming or going, though no
  // name does.
  base::Status mark_includers_due(std::string_view file_path, bool itself);
  // Marks due the calls of the C headers that `includer` names in
  // `include_texts`, its includes before and after a change: a header's
  // inline sees what the headers including it include beside it
  // (`linux/atomic.h` includes the arch's atomics before the instrumented
  // ones that call them), and a header of a source's own folder what the
  // source includes, so its calls follow that includer's includes.
  base::Status mark_included_headers_due(std::string_view includer, const std::set<std::string>& include_texts);
  // Notes that what the C sources among `files` see through their
  // includes changed: where a call elsewhere ends may hang on it (a
  // header's `static inline` gives way to the definition of a source built
  // against that header). Kept as a row per source, so that the many
  // header writes of a tree written file by file cost a row each, and
  // expanded into the callers due once per run
  // (relink_callers_of_changed_sights).
  base::Status mark_sight_changed(const std::set<std::string>& files);
  // Marks due the callers of the names the noted sources define with
  // external linkage where a header holds a `static` function of the same
  // name, and clears the notes as read; the whole resolution does it
  // before it reads what is due.
  base::Status relink_callers_of_changed_sights();
  // The C sources that `includer`'s includes (by their import node ids)
  // name as compiled inside its unit.
  base::Result<std::set<std::string>> sources_included_by(std::string_view includer,
                                                          const std::set<std::string>& include_ids);
  // Marks due the callers in the C sources that include `source`
  // (`#include "rtmutex.c"`): compiled above their own code in one unit,
  // its includes and macros are theirs too, so a change of either moves
  // where their calls end. Their sight changes with it (mark_sight_changed).
  base::Status mark_source_includers_due(std::string_view source);
  // Marks due every source with recorded calls in these files.
  base::Status mark_callers_in_files_due(const std::set<std::string>& files);
  // Marks due every source with recorded calls in a Go file (a go.mod
  // changed where their imports lead).
  // Every Go caller; with `only_without_root_module`, none where the
  // project's root holds a go.mod (its imports then say nothing of where
  // import paths lead).
  base::Status mark_go_callers_due(bool only_without_root_module = false);
  // Marks due every source with recorded calls, and every class with a
  // base, in a C# file (a project file's usings change what each of its
  // files sees by a simple name).
  base::Status mark_csharp_callers_due();
  // The names of the methods of the types named `base_names` and of every
  // type above them (by the stored EXTENDS and IMPLEMENTS edges' names):
  // what a call through a type that inherits from those bases may end at.
  base::Result<std::set<std::string>> method_names_above(const std::set<std::string>& base_names);
  // Marks due every class with a base in these files.
  base::Status mark_heirs_in_files_due(const std::set<std::string>& files);
  // A Python, JavaScript or TypeScript file whose imports change hands its
  // importers' calls and bases elsewhere (a name re-exported through it,
  // `from m import *`, a required module's members): marks due the callers
  // and heirs of every file that imports it, directly or through files
  // that import it.
  base::Status mark_importers_due(std::string_view file_path);
  // Marks due every source that calls through fields (a C++ call whose
  // evidence routes through a class's fields), when the fields of some
  // class came, went or changed type: the route may now end elsewhere.
  // Nothing while every source is due already.
  base::Status mark_field_users_due();
  // `only`, when given: the marks of those sources alone are read (the
  // flag of every source due is read either way).
  base::Result<DueLinks> read_due(LinkKind kind, const std::set<std::string>* only = nullptr);
  // Whether every caller's calls are due at once (a whole relinking), read
  // from the flag alone.
  base::Result<bool> every_caller_due();
  // The groups of resolve_calls over the callers of `due` as read;
  // `any_relinked`: old placeholder edges went first.
  base::Result<std::size_t> resolve_due_calls(DueLinks due, bool any_relinked, std::size_t* removed,
                                              std::optional<std::set<std::string>>* relinked,
                                              const CallResolutionHooks& hooks);
  // One group of resolve_calls: the due callers of `due` (every caller
  // with `due.all`) and their recorded calls, matched, then settled and
  // written in one transaction.
  // With `give_way`, its write gives way (see CallResolutionHooks): then
  // nothing of it is written and `gave_way` is set.
  base::Result<CallGroupOutcome> resolve_call_group(const DueLinks& due, std::vector<PendingCall> taken,
                                                    bool placeholders_removed,
                                                    const std::function<bool()>* give_way = nullptr,
                                                    bool* gave_way = nullptr,
                                                    const WrittenFilesJournal* written_files = nullptr);
  // The body of both inheritance resolutions over the heirs of `due` as
  // read; `by_name`: the candidates are looked up by name where the
  // indexes allow, rather than found by a pass over every node.
  base::Result<std::size_t> resolve_due_bases(DueLinks due, bool by_name, std::size_t* removed);
  // The recorded calls of the due sources, and their stored inheritance
  // placeholders, as the resolvers take them.
  base::Result<std::vector<PendingCall>> due_calls(const DueLinks& due);
  // The recorded calls of these sources, sorted by caller and line.
  base::Result<std::vector<PendingCall>> recorded_calls_of(const std::set<std::string>& sources);
  base::Result<std::vector<PendingInheritance>> due_bases(const DueLinks& due);
  // Within the resolution's write transaction: which due sources are still
  // as read (their marks are then removed), and the removal of those
  // sources' links of `kind` (what the resolution is about to write anew).
  base::Result<SettledLinks> settle_due(LinkKind kind, const DueLinks& due);
  // `gone`, when given, gets the (source, target) of each link removed.
  // With `deferred` given, the links are handed back there instead of
  // removed (when no more than `defer_at_most` of them), for the caller to
  // remove those it does not write again.
  base::Status remove_links_of(LinkKind kind, const SettledLinks& settled, std::size_t* removed = nullptr,
                               std::set<std::pair<std::string, std::string>>* gone_links = nullptr,
                               std::vector<datalog::Row>* deferred = nullptr, std::size_t defer_at_most = 0);
  // The reads remove_links_of and writable_links make for these sources
  // and edges, made beside the writer with their rows dropped: a group of
  // a resolution makes them first, so that the pages its transaction
  // needs are read from the disk while an edit may still hold the writer,
  // not while edits wait for the group. Nothing on an in-memory store.
  void warm_links_of(LinkKind kind, const std::set<std::string>& sources, const std::vector<parser::CodeEdge>& edges);
  // The edges of `edges` the resolution may write: from settled sources,
  // between nodes that are stored (a base a library gives ends at its
  // library id, parser::library_base_id, instead). A call link within one file (the
  // caller's own method, chosen by the resolver) that the file's own
  // graph links already keeps that link's lines beside its own, unless
  // the link is among `going` (being removed by this resolution).
  // `held`, when given, gets the (source, target) of each such link: the
  // graph held it already.
  // Takes out of `edges` (calls and type uses) each one `may_drop` lets go
  // whose stored row is the row it would be written as; `file_of` gives
  // the ends' files (an end it lacks leaves its edge to be written).
  base::Result<std::vector<parser::CodeEdge>> writable_links(
      std::vector<parser::CodeEdge> edges, const SettledLinks& settled,
      const std::set<std::pair<std::string, std::string>>* going = nullptr,
      std::set<std::pair<std::string, std::string>>* held = nullptr);
  base::Status drop_links_stored_as_written(std::vector<parser::CodeEdge>& edges,
                                            const std::map<std::string, std::string>& file_of,
                                            const std::function<bool(const parser::CodeEdge&)>& may_drop);
  // Project-wide nodes (imports, tables, settings...): the file's own
  // copies replace its earlier ones, and each node of `ids` shows the copy
  // of the first file by path; a node no file holds any more goes, with
  // the edges into it.
  struct FileCopies {
    std::string_view file_path;
    std::vector<const parser::CodeNode*> copies;
  };
  // `replacing`: the files may hold earlier copies (not when they are
  // added to the graph).
  base::Status settle_shared_nodes(std::span<const FileCopies> files, bool replacing, std::set<std::string> ids);
  // The copy of its first holder by path of each id held at all (rows as
  // settle_shared_nodes reads them: id, file_path, then the node's columns).
  base::Result<std::map<std::string, datalog::Row>> first_copies(const std::set<std::string>& ids);
  // For settle_shared_nodes of one file's copies (rows as settle_shared_nodes
  // reads them) replacing its earlier ones: the copy each node shows from now on
  // where it follows from what the file showed (`shown_before`) and held
  // (`held_before`), and the ids whose every copy must be read to know.
  struct KnownFirstCopies {
    std::map<std::string, datalog::Row> first;
    std::set<std::string> to_read;
  };
  base::Result<KnownFirstCopies> first_copies_of_one_file(std::string_view file_path,
                                                          const std::vector<datalog::Row>& copies,
                                                          const std::set<std::string>& shown_before,
                                                          const std::set<std::string>& held_before);
  // settle_shared_nodes of the project-wide nodes in the lists, grouped by
  // their files, for files added to the graph.
  base::Status settle_copies_of(std::span<const std::vector<parser::CodeNode>* const> lists);
  // The call sites of graphs loaded in bulk into an empty graph, and every
  // source due (unless marked so already).
  base::Status record_bulk_links(std::span<PreparedGraph* const> files);
  // Removes every code edge into the ids but a memory note's, marking its
  // source due when it was a link across files.
  base::Status remove_edges_into(const std::vector<std::string>& ids);
  // Of these sink node ids, removes the project-wide ones (no file) that no
  // edge reaches.
  base::Status remove_unreached_sinks(const std::set<std::string>& ids);

  base::Status replace_document_steps(const DocumentMeta& meta, const std::vector<DocChunkRow>& chunks);
  // The rows of a stored relation (see ScriptEngine::row_count), waited
  // out as scripts are when the database is busy.
  base::Result<std::int64_t> row_count(const std::string& relation, const std::string& counting_script);
  base::Result<bool> has_rows(const std::string& relation, const std::string& probe_script);
  // Whether reads may be split over several readers side by side (see
  // pieced_reads.h): a file store, outside this thread's transaction scope.
  bool reads_side_by_side() const;
  // The node ids whose name ends with "::" and `name`, through the index on
  // qualified names (see ScriptEngine::keys_qualifying), waited out like
  // every read; none when the store has no such index.
  base::Result<std::optional<std::vector<std::string>>> ids_qualifying(std::string_view name);
  // The stored node names a lookup without regard to case must fold beside
  // the (lower-case) names asked; none when the store cannot tell them
  // from its indexes (see datalog::Database::case_variants).
  base::Result<std::optional<std::vector<std::string>>> names_of_other_case(const std::vector<std::string>& lower_names);
  // Every code_node row in id order, with the texts of `columns` (the
  // first must be "id"); one pass that collects nothing, on a reader
  // beside the writer's work; a busy database is waited out as for scripts.
  base::Status scan_nodes(const std::vector<std::string>& columns,
                          const std::function<void(datalog::Database::ScannedTexts)>& row);
  // all_nodes' rows that meet a further condition of the script.
  // At most `limit` rows when one is given, in the store's key order.
  base::Result<std::vector<NodeEntry>> nodes_where(std::string_view condition, const datalog::Params& params,
                                                   std::optional<std::uint64_t> limit = std::nullopt);
  // Every row of a graph relation in key order with every cell of
  // `columns` (the relation's key first), waited out as scan_nodes.
  base::Status scan_cells(const std::string& relation, const std::vector<std::string>& columns,
                          const std::function<void(datalog::Database::ScannedCells)>& row);
  base::Result<std::vector<std::size_t>> scan_cells_in_pieces(
      const std::string& relation, const std::vector<std::string>& columns, std::size_t threads,
      const std::function<datalog::Database::PieceRows(std::size_t)>& begin_piece, std::int64_t* stored_rows);

  std::shared_ptr<ScriptEngine> engine_;
  std::string python_root_package_;
  bool sole_writer_ = false;
  // What the resolver's runs read of the C headers, kept between them
  // (see KeptHeaders in store_call_reader.h).
  std::shared_ptr<KeptHeaders> kept_headers_ = std::make_shared<KeptHeaders>();
  // The called names' nodes the runs over files just written keep.
  std::shared_ptr<KeptCandidates> kept_candidates_ = std::make_shared<KeptCandidates>();
  // The C macros reaching each name, for the callers due after a write.
  std::shared_ptr<MacroCallers> macro_callers_ = std::make_shared<MacroCallers>();
  std::shared_ptr<RetryClock> clock_;
  // Placeholder call edges of older writes are looked for once per open
  // store: nothing this process writes stores them.
  std::shared_ptr<std::atomic<bool>> legacy_calls_cleared_;
  struct MovedSharedNodes {
    std::mutex mutex;
    std::set<std::string> files;  // moved to, not reported yet
    std::function<void(const std::set<std::string>&)> report;
  };
  std::shared_ptr<MovedSharedNodes> moved_shared_nodes_ = std::make_shared<MovedSharedNodes>();
  // Notes files a shared node moved to, for report_shared_nodes_moved.
  void note_shared_nodes_moved(std::set<std::string> files);
};

}  // namespace datalog_store
