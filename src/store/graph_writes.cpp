// Writing the code graph: batches of nodes and edges, replacing one file's
// graph with a diff against what is stored, removing a file, sweeping
// orphan edges, the whole-graph readers and the memory-note writes. A file's
// nodes, edges, link records and the due marks of whatever its change
// relinks elsewhere land in one transaction (see link_records.cpp), and no
// edge is left pointing from or at a node the write removed.
//
// Whole rows go in through the row import (one call per relation, its cells
// borrowed from the graphs so no text is copied on the way); removals by key
// through the import into "-relation", and the new place of a node that
// kept its name and file through the update import into "~code_node";
// everything else is a script with every text value quoted.
#include "store/datalog_store.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/edit_trace.h"
#include "datalog/write_read_ahead.h"
#include "datalog/writes_give_way.h"
#include "parse/call_rules.h"
#include "parse/cpp_class_scope.h"
#include "parse/flow_ids.h"
#include "parse/csharp_project_file.h"
#include "parse/go_module_file.h"
#include "parse/go_platform.h"
#include "parse/rust_features.h"
#include "store/graph_import_rows.h"
#include "store/pieced_reads.h"
#include "store/quoting.h"
#include "store/touched_names.h"
#include "store/value_decoding.h"

namespace datalog_store {

namespace {

using datalog::Row;
using datalog::Value;

const std::vector<std::string>& node_headers = node_import_headers();
const std::vector<std::string>& edge_headers = edge_import_headers();
// Where a stored node row keeps the return_type column.
const std::size_t kReturnTypeColumn =
    static_cast<std::size_t>(std::ranges::find(node_headers, "return_type") - node_headers.begin());
const std::size_t kSignatureColumn =
    static_cast<std::size_t>(std::ranges::find(node_headers, "signature") - node_headers.begin());
// Kind of each node column: text, or integer.
constexpr bool node_column_is_text[] = {true, true, true, true, false, false, false, false, true, true, true};

Value line_value(std::uint64_t line) { return Value(static_cast<std::int64_t>(line)); }

// An overload's id ends with its line ("__l" and the number: see
// graph::entity_id); the rest of the id, empty for any other.
std::string_view overload_stem(std::string_view id) {
  const std::size_t at = id.rfind("__l");
  if (at == std::string_view::npos || at + 3 == id.size()) return {};
  for (char c : id.substr(at + 3))
    if (c < '0' || c > '9') return {};
  return id.substr(0, at);
}

// A C or C++ file's macros are noted before its rows are written: a first
// read of every file's macros on another thread sees the store before the
// write or waits for the note.
void note_macro_bodies(MacroCallers& macros, const std::vector<parser::CodeNode>& nodes) {
  for (const parser::CodeNode& node : nodes)
    if (node.node_type == "FILE" && node.return_type && !node.return_type->empty() &&
        (parser::language_of_path(node.file_path) == parser::Language::C ||
         parser::language_of_path(node.file_path) == parser::Language::Cpp))
      macros.note_file_text(*node.return_type);
}

// The node import's first columns: the id, then the name, kind and file,
// the columns a moved node keeps (see update_node_places).
constexpr std::size_t kIndexedNodeColumns = 4;

Row node_row(const parser::CodeNode& node) {
  return {node.id,
          text_value(node.name),
          node.node_type,
          node.file_path,
          line_value(node.start_line),
          line_value(node.end_line),
          line_value(node.start_col),
          line_value(node.end_col),
          text_value(node.signature.value_or("")),
          text_value(node.return_type.value_or("")),
          text_value(node.framework_role.value_or(""))};
}

// The file of each node id, borrowing the texts from the graphs written and
// from the rows read back from the store.
using FileOf = std::unordered_map<std::string_view, std::string_view>;

// The stored row in the form node_row gives, a cell of another kind read as
// the empty text or 0; none when the id is no text.
// A class node that keeps its fields' types (a C++ class's, in its
// return_type column): calls through those fields elsewhere depend on them.
// So do calls on what a function returns (`auto x = make(); x.run()`),
// on its declared return type in the same column.
// (A C++ free function's namespace rides after its result in the column:
// it is no type those calls follow, and decides only the calls of the
// function's own name.)
std::string_view typing_text(std::string_view node_type, std::string_view return_type) {
  const bool function = node_type == "FUNCTION" || node_type == "METHOD";
  return function ? parser::function_result(return_type) : return_type;
}

bool holds_fields(std::string_view node_type, const std::optional<std::string>& return_type) {
  // (And a TypeScript type alias's node: its object's fields, or the type
  // it names.)
  const bool typed = is_base_type(node_type) || node_type == "TYPE" || node_type == "FUNCTION" || node_type == "METHOD";
  return typed && return_type && !typing_text(node_type, *return_type).empty();
}

// A Go function or method, whose declared results type what its calls
// give.
bool go_callable(std::string_view file, std::string_view node_type) {
  return file.ends_with(".go") && (node_type == "FUNCTION" || node_type == "METHOD");
}

// What of a Go signature the resolver reads: the receiver's type and the
// results' (the parameters' names and types say nothing to it).
std::string go_typing(std::string_view signature) {
  std::string out = parser::go_receiver_type(signature);
  for (const std::string& result : parser::go_result_types(signature)) out += " " + result;
  return out;
}

std::optional<std::pair<std::string, Row>> stored_node_row(Row row) {
  if (row.size() < node_headers.size() || !row[0].is_string()) return std::nullopt;
  Row normal;
  normal.reserve(node_headers.size());
  for (std::size_t i = 0; i < node_headers.size(); ++i) {
    if (node_column_is_text[i]) normal.emplace_back(value_as_string(std::move(row[i])).value_or(""));
    else normal.emplace_back(value_as_i64(std::move(row[i])).value_or(0));
  }
  std::string id = normal[0].as_string();
  return std::pair{std::move(id), std::move(normal)};
}

// The ranges of ids, as [above, below) with either end open, that leave
// out exactly the ids of the control-flow blocks and def-use variables
// (those beginning with one of their prefixes).
std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> ids_apart_from_flow_nodes() {
  std::vector<std::string> prefixes{std::string(parser::kBlockIdPrefix), std::string(parser::kFlowVariableIdPrefix)};
  std::sort(prefixes.begin(), prefixes.end());
  std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> ranges;
  std::optional<std::string> above;
  for (const std::string& prefix : prefixes) {
    ranges.emplace_back(above, prefix);
    // Every id beginning with the prefix sorts below the prefix with its
    // last byte raised by one (the prefixes end in ':').
    std::string past = prefix;
    past.back() = static_cast<char>(past.back() + 1);
    above = std::move(past);
  }
  ranges.emplace_back(above, std::nullopt);
  return ranges;
}

const std::string orphan_sweep_script =
    "{?[source, target, relation] := *code_edge{source, target, relation}, not *code_node{id: source} :rm "
    "code_edge {source, target, relation}}";

}  // namespace

base::Status DatalogStore::put_nodes(const std::vector<parser::CodeNode>& nodes) {
  const std::vector<parser::CodeNode>* lists[] = {&nodes};
  return put_node_lists(lists);
}

base::Status DatalogStore::put_node_lists(std::span<const std::vector<parser::CodeNode>* const> lists) {
  std::size_t count = 0;
  for (const auto* nodes : lists) count += nodes->size();
  if (count == 0) return {};
  ImportCells cells;
  cells.reserve(count * node_headers.size());
  for (const auto* nodes : lists)
    for (const parser::CodeNode& node : *nodes) cells.node(node);
  return import_cells("code_node", node_headers, cells.cells());
}

base::Status DatalogStore::update_node_places(const std::vector<const parser::CodeNode*>& nodes) {
  if (nodes.empty()) return {};
  // Every column but the name, kind and file: an update that sets the name
  // or the file rewrites the node's entry in that column's index, a page
  // in another part of the store for every node of the file.
  static const std::vector<std::string> headers = {"id",      "start_line", "end_line",    "start_col",
                                                   "end_col", "signature",  "return_type", "framework_role"};
  ImportCells whole;
  whole.reserve(nodes.size() * node_headers.size());
  for (const parser::CodeNode* node : nodes) whole.node(*node);
  std::vector<datalog::CellRef> cells;
  cells.reserve(nodes.size() * headers.size());
  for (std::size_t at = 0; at < whole.cells().size(); at += node_headers.size()) {
    cells.push_back(whole.cells()[at]);
    for (std::size_t column = kIndexedNodeColumns; column < node_headers.size(); ++column)
      cells.push_back(whole.cells()[at + column]);
  }
  return import_cells("~code_node", headers, cells);
}

base::Status DatalogStore::put_edges(const std::vector<parser::CodeEdge>& edges) {
  // The edges and the records of their links land together.
  std::optional<datalog::Transaction> scope;
  if (datalog::Database* database = engine_->database())
    if (auto begun = database->begin_transaction()) scope.emplace(std::move(*begun));
  const std::vector<parser::CodeEdge>* lists[] = {&edges};
  if (auto status = put_edge_lists(lists, {}); !status) return status;
  if (!scope) return {};
  if (auto committed = scope->commit(); !committed) return base::fail("Datalog error: {}", committed.error().one_line());
  return {};
}

base::Status DatalogStore::put_edges_of(const std::vector<parser::CodeEdge>& edges,
                                        std::map<std::string, std::string> file_of) {
  FileOf known;
  known.reserve(file_of.size());
  for (const auto& [id, path] : file_of) known.emplace(id, path);
  const std::vector<parser::CodeEdge>* lists[] = {&edges};
  return put_edge_lists(lists, std::move(known));
}

base::Result<datalog::Transaction> DatalogStore::begin_transaction() {
  datalog::Database* database = engine_->database();
  if (database == nullptr) return base::fail("the engine offers no transaction scope");
  return database->begin_transaction();
}

base::Status DatalogStore::begin_bulk_load() {
  datalog::Database* database = engine_->database();
  if (database == nullptr) return base::fail("the engine offers no bulk load");
  // The shared copies keep their index on ids through the load: each batch
  // reads the holders of its files' shared nodes through it. Its end lists
  // the most called targets and keeps the graph's counts (a store in
  // memory, read once, needs neither).
  datalog::BulkLoadEnd end;
  if (!database->in_memory()) end = {.counted = {"code_node", "code_edge"}, .frequent_min_rows = kManyCallers};
  return database->begin_bulk_load({"code_node", "code_edge", "code_call_site"}, end);
}

base::Result<bool> DatalogStore::empty_wal_after_load() {
  datalog::Database* database = engine_->database();
  if (database == nullptr) return false;
  return database->empty_wal();
}

base::Status DatalogStore::end_bulk_load() {
  datalog::Database* database = engine_->database();
  if (database == nullptr) return {};
  auto ended = database->end_bulk_load();
  if (!ended) return std::unexpected(ended.error());
  if (ended->frequent_values)
    spdlog::info("{} targets of {}+ callers listed, their call lines and callers kept beside them in {:.1f} s",
                 *ended->frequent_values, kManyCallers, ended->frequent_took.count());
  return {};
}

base::Status DatalogStore::list_targets_of_many_callers(std::size_t min_callers) {
  datalog::Database* database = engine_->database();
  if (database == nullptr || database->in_memory()) return {};
  // The targets called from many places keep their edges' call lines in
  // an index of their own (see datalog/frequent_values.cpp), and their
  // callers' nodes in a copy beside it (datalog/frequent_value_rows.cpp).
  const auto started = std::chrono::steady_clock::now();
  auto listed = database->build_frequent_value_index("code_edge", min_callers);
  if (!listed) return std::unexpected(listed.error());
  spdlog::info("{} targets of {}+ callers listed, their call lines and callers kept beside them in {:.1f} s", *listed,
               min_callers, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  return {};
}

base::Status DatalogStore::put_graph(const graph::FileGraph& file) {
  const graph::FileGraph* files[] = {&file};
  return put_graphs(files);
}

base::Status DatalogStore::put_graphs(std::span<const graph::FileGraph* const> files) {
  // One transaction when the engine offers it: one commit, and a failure at
  // the edges leaves none of the nodes behind.
  std::optional<datalog::Transaction> scope;
  if (datalog::Database* database = engine_->database())
    if (auto begun = database->begin_transaction()) scope.emplace(std::move(*begun));
  std::vector<const std::vector<parser::CodeNode>*> node_lists;
  std::vector<const std::vector<parser::CodeEdge>*> edge_lists;
  // Edges of a file's own nodes only: an edge from an id the file does not
  // hold would point from nothing.
  std::deque<std::vector<parser::CodeEdge>> owned_edges;
  std::size_t node_count = 0;
  for (const graph::FileGraph* file : files) {
    note_macro_bodies(*macro_callers_, file->nodes);
    node_lists.push_back(&file->nodes);
    if (auto owned = edges_of_own_nodes(*file)) edge_lists.push_back(&owned_edges.emplace_back(std::move(*owned)));
    else edge_lists.push_back(&file->edges);
    node_count += file->nodes.size();
  }
  if (auto status = put_node_lists(node_lists); !status) return status;
  if (auto status = settle_copies_of(node_lists); !status) return status;
  // The file of each node just written is known here: only the edges' other
  // ends need to be looked up in the store. A later node of the same id
  // replaced an earlier one, so the last one gives the file.
  FileOf written;
  written.reserve(node_count);
  for (const auto* nodes : node_lists)
    for (const parser::CodeNode& node : *nodes) written.insert_or_assign(node.id, node.file_path);
  if (auto status = put_edge_lists(edge_lists, std::move(written)); !status) return status;
  // Calls and bases elsewhere of the names these files define may end here
  // now.
  std::vector<NodeIdentity> added;
  for (const auto* nodes : node_lists)
    for (const parser::CodeNode& node : *nodes) added.push_back({node.id, node.name, node.node_type});
  TouchedNames touched = touched_names({}, added, {}, {});
  if (auto status = mark_users_due(touched.calls, touched.types); !status) return status;
  // A class of fields is new: calls through them elsewhere may end here.
  const bool fields_came = std::ranges::any_of(node_lists, [](const std::vector<parser::CodeNode>* nodes) {
    return std::ranges::any_of(*nodes, [](const parser::CodeNode& node) { return holds_fields(node.node_type, node.return_type); });
  });
  if (fields_came)
    if (auto status = mark_field_users_due(); !status) return status;
  // A go.mod that comes moves where Go import paths lead.
  const bool go_modules_came = std::ranges::any_of(node_lists, [](const std::vector<parser::CodeNode>* nodes) {
    return std::ranges::any_of(*nodes, [](const parser::CodeNode& node) {
      return node.node_type == "FILE" && node.return_type && !node.return_type->empty() &&
             parser::is_go_module_file(node.file_path);
    });
  });
  if (go_modules_came)
    if (auto status = mark_go_callers_due(); !status) return status;
  // So does a C# project file's usings: what its files see by a simple name.
  const bool csharp_usings_came = std::ranges::any_of(node_lists, [](const std::vector<parser::CodeNode>* nodes) {
    return std::ranges::any_of(*nodes, [](const parser::CodeNode& node) {
      return node.node_type == "FILE" && node.return_type && !node.return_type->empty() &&
             parser::is_csharp_project_file(node.file_path);
    });
  });
  if (csharp_usings_came)
    if (auto status = mark_csharp_callers_due(); !status) return status;
  if (!scope) return {};
  if (auto committed = scope->commit(); !committed) return base::fail("Datalog error: {}", committed.error().one_line());
  return {};
}

namespace {

// A node id with its hash worked out ahead, as the writer's lookups key it.
struct HashedId {
  std::string_view id;
  std::uint64_t hash = 0;
  bool operator==(const HashedId& other) const { return hash == other.hash && id == other.id; }
};

struct HashedIdHash {
  std::size_t operator()(const HashedId& key) const { return key.hash; }
};

// The file of an edge end, once known.
struct EndFile {
  std::string_view file;
  bool known = false;
};

std::string_view cell_text(const std::vector<datalog::CellRef>& cells, std::size_t at) { return cells[at].text; }

// The buffer joined_cells fills, kept from batch to batch on the writing
// thread: a fresh one of a few megabytes per batch cost the writer its
// page faults. One far larger than usual is let go after use. One at a
// time per thread: the nodes' is done with before the edges' is taken.
class JoinBuffer {
 public:
  JoinBuffer() : cells_(kept()) { cells_.clear(); }
  ~JoinBuffer() {
    cells_.clear();
    if (cells_.capacity() > kMaxKeptCells) std::vector<datalog::CellRef>().swap(cells_);
  }
  JoinBuffer(const JoinBuffer&) = delete;
  JoinBuffer& operator=(const JoinBuffer&) = delete;
  std::vector<datalog::CellRef>& cells() { return cells_; }

 private:
  static constexpr std::size_t kMaxKeptCells = 1 << 19;  // 20 MB
  static std::vector<datalog::CellRef>& kept() {
    thread_local std::vector<datalog::CellRef> cells;
    return cells;
  }
  std::vector<datalog::CellRef>& cells_;
};

// The cells of every file's list one after the other; a lone non-empty
// list is used as it is.
template <typename ListOf>
std::span<const datalog::CellRef> joined_cells(std::span<PreparedGraph* const> files, ListOf list_of,
                                               std::vector<datalog::CellRef>& joined) {
  std::size_t total = 0, lists = 0;
  const std::vector<datalog::CellRef>* only = nullptr;
  for (PreparedGraph* file : files)
    if (const auto& cells = list_of(*file).cells(); !cells.empty()) {
      total += cells.size();
      ++lists;
      only = &cells;
    }
  if (lists <= 1) return only ? std::span<const datalog::CellRef>(*only) : std::span<const datalog::CellRef>();
  // Grown by doubling, so that batches a little larger each time do not
  // each move it.
  if (joined.capacity() < total) joined.reserve(std::max(total, 2 * joined.capacity()));
  for (PreparedGraph* file : files) {
    const auto& cells = list_of(*file).cells();
    joined.insert(joined.end(), cells.begin(), cells.end());
  }
  return joined;
}

}  // namespace

base::Status DatalogStore::put_prepared_graphs(std::span<const PreparedFile> prepared) {
  std::vector<PreparedGraph*> files;
  files.reserve(prepared.size());
  for (const PreparedFile& file : prepared) {
    note_macro_bodies(*macro_callers_, file.graph->nodes);
    files.push_back(file.rows);
  }
  std::optional<datalog::Transaction> scope;
  if (datalog::Database* database = engine_->database())
    if (auto begun = database->begin_transaction()) scope.emplace(std::move(*begun));
  {
    JoinBuffer joined;
    auto cells = joined_cells(files, [](PreparedGraph& file) -> ImportCells& { return file.nodes; }, joined.cells());
    if (!cells.empty())
      if (auto status = import_cells("code_node", node_headers, cells); !status) return status;
  }
  {
    std::vector<const std::vector<parser::CodeNode>*> node_lists;
    for (const PreparedFile& file : prepared) node_lists.push_back(&file.graph->nodes);
    if (auto status = settle_copies_of(node_lists); !status) return status;
  }
  if (auto status = record_bulk_links(files); !status) return status;

  // The file of each crossing's ends: the last node of the id among the
  // files written, else the stored node; the rows read back own the texts
  // `ends` borrows.
  std::unordered_map<HashedId, EndFile, HashedIdHash> ends;
  for (PreparedGraph* file : files)
    for (const auto& crossing : file->crossings) {
      const std::size_t at = crossing.row * kEdgeCells;
      ends.try_emplace({cell_text(file->edges.cells(), at + kEdgeSourceCell), crossing.source_hash});
      ends.try_emplace({cell_text(file->edges.cells(), at + kEdgeTargetCell), crossing.target_hash});
    }
  std::vector<Row> stored;
  if (!ends.empty()) {
    for (PreparedGraph* file : files)
      for (std::size_t i = 0; i < file->node_count(); ++i) {
        const std::size_t at = i * kNodeCells;
        auto it = ends.find({cell_text(file->nodes.cells(), at + kNodeIdCell), file->node_hashes[i]});
        if (it != ends.end()) it->second = {cell_text(file->nodes.cells(), at + kNodeFileCell), true};
      }
    std::vector<std::string_view> missing;
    for (const auto& [end, file] : ends)
      if (!file.known) missing.push_back(end.id);
    if (!missing.empty())
      if (auto read = read_rows("?[id, file_path] := *code_node{id, file_path}, is_in(id, $ids)",
                                  {{"ids", bound_texts(missing)}})) {
        stored = std::move(*read);
        for (const Row& row : stored) {
          if (row.size() < 2 || !row[0].is_string() || !row[1].is_string()) continue;
          const std::string& id = row[0].as_string();
          auto it = ends.find({id, node_id_hash(id)});
          if (it != ends.end() && !it->second.known) it->second = {row[1].as_string(), true};
        }
      }
    for (PreparedGraph* file : files)
      for (const auto& crossing : file->crossings) {
        auto& cells = file->edges.cells();
        const std::size_t at = crossing.row * kEdgeCells;
        const EndFile& source = ends.find({cell_text(cells, at + kEdgeSourceCell), crossing.source_hash})->second;
        const EndFile& target = ends.find({cell_text(cells, at + kEdgeTargetCell), crossing.target_hash})->second;
        if (source.known && target.known && source.file != target.file)
          set_provenance_cells(std::span(cells).subspan(at + kEdgeTierCell, 3), crossing.relation, true);
      }
  }
  {
    JoinBuffer joined;
    auto cells = joined_cells(files, [](PreparedGraph& file) -> ImportCells& { return file.edges; }, joined.cells());
    if (!cells.empty())
      if (auto status = import_cells("code_edge", edge_headers, cells); !status) return status;
  }
  if (!scope) return {};
  if (auto committed = scope->commit(); !committed) return base::fail("Datalog error: {}", committed.error().one_line());
  return {};
}

base::Status DatalogStore::put_edge_lists(std::span<const std::vector<parser::CodeEdge>* const> lists,
                                          std::unordered_map<std::string_view, std::string_view> file_of,
                                          const std::set<std::string>* replaced) {
  if (auto status = record_links_of(lists, replaced); !status) return status;
  std::size_t count = 0;
  for (const auto* edges : lists) count += edges->size();
  if (count == 0) return {};

  // The ends' files matter only to an edge whose provenance depends on
  // them (a call); placeholder calls are not written at all.
  std::unordered_set<std::string_view> missing;
  for (const auto* edges : lists)
    for (const parser::CodeEdge& edge : *edges) {
      if (is_placeholder_call(edge) || !provenance_depends_on_files(edge.relation)) continue;
      if (!file_of.contains(edge.source)) missing.insert(edge.source);
      if (!file_of.contains(edge.target)) missing.insert(edge.target);
    }
  // The rows read back own the texts file_of borrows from then on.
  std::vector<Row> stored;
  if (!missing.empty())
    if (auto read = read_rows("?[id, file_path] := *code_node{id, file_path}, is_in(id, $ids)",
                                {{"ids", bound_texts(missing)}})) {
      stored = std::move(*read);
      for (const Row& row : stored)
        if (row.size() >= 2 && row[0].is_string() && row[1].is_string())
          file_of.emplace(row[0].as_string(), row[1].as_string());
    }

  ImportCells cells;
  cells.reserve(count * edge_headers.size());
  for (const auto* edges : lists)
    for (const parser::CodeEdge& edge : *edges) {
      if (is_placeholder_call(edge)) continue;
      bool crosses = false;
      if (provenance_depends_on_files(edge.relation)) {
        auto source_file = file_of.find(edge.source);
        auto target_file = file_of.find(edge.target);
        crosses = source_file != file_of.end() && target_file != file_of.end() &&
                  source_file->second != target_file->second;
      }
      cells.edge(edge, crosses);
    }
  if (cells.empty()) return {};
  return import_cells("code_edge", edge_headers, cells.cells());
}

namespace {

// The stored edge rows (source, target, relation) whose key is not among
// the edges about to be written; placeholder calls are never written.
// An edge's key (source, target, relation) as the lookups of a file's write
// hold it: hashed, since a large C file's thousands of edges made ordered
// sets of them a good part of the write.
using EdgeKey = std::tuple<std::string_view, std::string_view, std::string_view>;
struct EdgeKeyHash {
  std::size_t operator()(const EdgeKey& key) const {
    const std::hash<std::string_view> hash;
    std::size_t h = hash(std::get<0>(key));
    h ^= hash(std::get<1>(key)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= hash(std::get<2>(key)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};

std::vector<Row> edges_not_written_again(const std::vector<Row>& stored, const std::vector<parser::CodeEdge>& edges) {
  std::vector<Row> gone;
  if (stored.empty()) return gone;
  std::unordered_set<EdgeKey, EdgeKeyHash> written;
  written.reserve(edges.size());
  for (const parser::CodeEdge& edge : edges)
    if (!is_placeholder_call(edge))
      written.emplace(edge.source, edge.target, parser::edge_relation_name(edge.relation));
  for (const Row& row : stored)
    if (!(row.size() >= 3 && row[0].is_string() && row[1].is_string() && row[2].is_string() &&
          written.contains({row[0].as_string(), row[1].as_string(), row[2].as_string()})))
      gone.push_back(row);
  return gone;
}

// The stored edges to remove, less the links into other files of calls the
// file still makes from a node it keeps. Such a link is the resolver's: the
// write marks every caller of the file due, and the resolver then removes
// each due caller's links and writes them anew, so the graph it leaves is
// the same. Removing them here as well touched a page of the index on
// targets for nearly every call into another file, each in another part of
// a store of millions of edges, before the edit became visible; meanwhile
// the kept link still names a call that the file makes. Rows come back as
// (source, target, relation).
std::vector<Row> links_left_to_the_resolver(std::vector<Row> gone, const std::vector<parser::CodeEdge>& edges,
                                            const std::set<std::string>& kept_ids,
                                            const std::set<std::string>& own_ids) {
  std::set<std::pair<std::string, std::string>> calls;
  for (const parser::CodeEdge& edge : edges)
    if (auto site = call_site_of(edge)) calls.emplace(std::move(site->source), std::move(site->callee));
  std::erase_if(gone, [&](const Row& row) {
    if (row.size() < 4 || !row[0].is_string() || !row[1].is_string() || !row[2].is_string() || !row[3].is_string())
      return false;
    return (row[2].as_string() == "CALLS" || row[2].as_string() == "USES_TYPE") && kept_ids.contains(row[0].as_string()) &&
           !own_ids.contains(row[1].as_string()) && calls.contains({row[0].as_string(), row[3].as_string()});
  });
  for (Row& row : gone) row.resize(std::min<std::size_t>(row.size(), 3));
  return gone;
}

// The includes of a file's edges: the targets of its IMPORTS edges.
std::set<std::string_view> includes_of(std::span<const EdgeEnds> edges) {
  std::set<std::string_view> out;
  for (const EdgeEnds& edge : edges)
    if (edge.relation == "IMPORTS") out.insert(edge.target);
  return out;
}

// The imports a file makes only inside functions: the targets of its
// IMPORTS edges that bear a call line (see graph::build_file_graph).
std::set<std::string> scoped_imports_of(const std::vector<Row>& edges) {
  std::set<std::string> out;
  for (const Row& row : edges)
    if (row.size() >= 5 && row[1].is_string() && row[2].is_string() && row[2].as_string() == "IMPORTS" &&
        row[4].is_int() && row[4].as_int() != 0)
      out.insert(row[1].as_string());
  return out;
}
std::set<std::string> scoped_imports_of(const std::vector<parser::CodeEdge>& edges) {
  std::set<std::string> out;
  for (const parser::CodeEdge& edge : edges)
    if (edge.relation == parser::EdgeRelation::Imports && edge.call_line != 0) out.insert(edge.target);
  return out;
}

bool has_file_node(std::span<const NodeIdentity> nodes) {
  return std::ranges::any_of(nodes, [](const NodeIdentity& node) { return node.node_type == "FILE"; });
}

// Whether a cell about to be written holds what is stored (an integer into
// a float column is stored as that float).
bool same_cell(const datalog::CellRef& cell, const Value& stored) {
  switch (cell.kind) {
    case datalog::CellRef::Kind::Null: return stored.is_null();
    case datalog::CellRef::Kind::Text: return stored.is_string() && stored.as_string() == cell.text;
    case datalog::CellRef::Kind::Int:
      return (stored.is_int() && stored.as_int() == cell.int_value) ||
             (stored.is_float() && stored.as_float() == static_cast<double>(cell.int_value));
    case datalog::CellRef::Kind::Float: return stored.is_float() && stored.as_float() == cell.float_value;
  }
  return false;
}

// The file's edges that its write hands to put_edge_lists: all but those
// stored exactly as they would be written, which an upsert would only
// write over with the same cells. Those were most of a large C file's
// write: its control-flow edges keep their ends and carry no line, so a
// line put above them changes none of them, yet each was written again,
// its row's page and the store's triggers with it. The edges the link
// records are made from (placeholder calls, pending bases) always go, as
// does an edge whose provenance hangs on its far end's file when that end
// is not one of the file's own nodes (only the write reads where it lies).
// Of a key given more than once the last is what a write leaves, so a key
// is left out only when its last edge is stored as it is.
std::vector<parser::CodeEdge> edges_to_put(const std::vector<parser::CodeEdge>& edges, const std::vector<Row>& stored,
                                           const std::unordered_map<std::string_view, std::string_view>& own_files) {
  using Key = EdgeKey;
  using KeyHash = EdgeKeyHash;
  // (Hashed, not ordered: nothing below depends on the keys' order.)
  std::unordered_map<Key, const Row*, KeyHash> stored_by_key;
  stored_by_key.reserve(stored.size());
  for (const Row& row : stored)
    if (row.size() >= kEdgeCells && row[0].is_string() && row[1].is_string() && row[2].is_string())
      stored_by_key.emplace(Key{row[0].as_string(), row[1].as_string(), row[2].as_string()}, &row);
  auto key_of = [](const parser::CodeEdge& edge) {
    return Key{edge.source, edge.target, parser::edge_relation_name(edge.relation)};
  };
  std::unordered_map<Key, std::size_t, KeyHash> last;
  last.reserve(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) last[key_of(edges[i])] = i;
  std::unordered_set<Key, KeyHash> unchanged;
  ImportCells cells;
  for (const auto& [key, at] : last) {
    const parser::CodeEdge& edge = edges[at];
    if (is_placeholder_call(edge) || pending_inheritance_of(edge)) continue;
    auto row = stored_by_key.find(key);
    if (row == stored_by_key.end()) continue;
    bool crosses = false;
    if (provenance_depends_on_files(edge.relation)) {
      auto source_file = own_files.find(edge.source);
      auto target_file = own_files.find(edge.target);
      if (source_file == own_files.end() || target_file == own_files.end()) continue;
      crosses = source_file->second != target_file->second;
    }
    cells.cells().clear();
    cells.edge(edge, crosses);
    bool same = true;
    for (std::size_t c = 0; c < kEdgeCells && same; ++c) same = same_cell(cells.cells()[c], (*row->second)[c]);
    if (same) unchanged.insert(key);
  }
  std::vector<parser::CodeEdge> out;
  out.reserve(edges.size() - std::min(edges.size(), unchanged.size()));
  for (const parser::CodeEdge& edge : edges)
    if (!unchanged.contains(key_of(edge))) out.push_back(edge);
  return out;
}

}  // namespace

base::Status DatalogStore::replace_file_graph(const graph::FileGraph& file) {
  return replace_file_rows(file, FileRows::All);
}

void DatalogStore::on_shared_nodes_moved(std::function<void(const std::set<std::string>&)> report) {
  std::lock_guard lock(moved_shared_nodes_->mutex);
  moved_shared_nodes_->report = std::move(report);
}

void DatalogStore::note_shared_nodes_moved(std::set<std::string> files) {
  std::lock_guard lock(moved_shared_nodes_->mutex);
  moved_shared_nodes_->files.merge(files);
}

void DatalogStore::report_shared_nodes_moved() {
  std::set<std::string> files;
  std::function<void(const std::set<std::string>&)> report;
  {
    std::lock_guard lock(moved_shared_nodes_->mutex);
    if (moved_shared_nodes_->files.empty() || !moved_shared_nodes_->report) return;
    files.swap(moved_shared_nodes_->files);
    report = moved_shared_nodes_->report;
  }
  report(files);
}

namespace {

// Reports the shared nodes a write moved as it ends: declared before the
// write's own transaction, it runs after that has committed or rolled
// back (a rolled-back move reported costs a reread of a few files, a
// move reported before its commit could be read as not made yet and then
// never read again). A write joining someone else's transaction leaves
// them to its holder.
class ReportsMovedSharedNodes {
 public:
  explicit ReportsMovedSharedNodes(DatalogStore& store) : store_(store) {}
  ~ReportsMovedSharedNodes() {
    if (own_scope_) store_.report_shared_nodes_moved();
  }
  ReportsMovedSharedNodes(const ReportsMovedSharedNodes&) = delete;
  ReportsMovedSharedNodes& operator=(const ReportsMovedSharedNodes&) = delete;
  void own_scope() { own_scope_ = true; }

 private:
  DatalogStore& store_;
  bool own_scope_ = false;
};

}  // namespace

base::Status DatalogStore::replace_file_rows(const graph::FileGraph& file, FileRows rows) {
  auto written = rows == FileRows::AllButFlow ? replace_file_symbols(file, {}) : replace_file_rows_unless(file, rows, {});
  if (!written) return std::unexpected(written.error());
  return {};
}

base::Result<bool> DatalogStore::replace_file_symbols(const graph::FileGraph& file,
                                                      const std::function<bool()>& rest_waits) {
  const FileWriteNoted noted(*kept_candidates_, file.file_path);
  ReportsMovedSharedNodes moved(*this);
  std::optional<datalog::Transaction> scope;
  if (datalog::Database* database = engine_->database())
    if (auto begun = database->begin_transaction()) scope.emplace(std::move(*begun));
  if (scope) moved.own_scope();
  // (Without a transaction of its own the write goes whole, step by step.)
  if (!scope) {
    auto written = replace_file_rows_unless(file, FileRows::AllButFlow, {});
    if (!written) return std::unexpected(written.error());
    return true;
  }
  bool gave_way = false;
  std::optional<edit_trace::MarksHeld> marks_held;
  // With a caller to hold the rest due, the rest goes in a transaction of
  // its own once its pages are read (see read_rest_pages_before_the_writer):
  // in the next transaction on the writer it read them cold with the writer
  // held, and the next edit waited for the read under way.
  NewNodesFirst early{.rest_waits = rest_waits ? &rest_waits : nullptr, .rest_apart = static_cast<bool>(rest_waits)};
  // The rest gives way inside its statements too: one of them (the moved
  // rows rewritten, from cold pages) held the writer for hundreds of ms.
  const std::function<bool()> rest_stops = [&] { return early.rest_begun && rest_waits(); };
  const std::function<bool()> rest_begun = [&] { return early.rest_begun; };
  std::optional<datalog::WritesGiveWay> stoppable(std::in_place, rest_waits ? &rest_stops : nullptr, &rest_begun);
  base::Status replaced =
      replace_file_graph_steps(file, FileRows::AllButFlow, nullptr, &gave_way, &*scope, &marks_held, &early);
  // (Its commit, once it has got that far, is not stopped.)
  const bool stopped = !replaced && stoppable->stopped();
  stoppable.reset();
  // The rest put off, or given way (its transaction rolls back as the
  // scope ends): the new nodes are in.
  if (early.rest_due || gave_way || stopped) {
    if (gave_way) edit_trace::note_span("rest of the write gave way", edit_trace::now_if_enabled());
    if (!early.rest_apart || !early.rest_due || gave_way || stopped || rest_waits()) return false;
    // The new nodes are in and nothing waits: the rest, as a later write of
    // the same graph does it, once its pages are read.
    scope.reset();
    if (!read_rest_pages_before_the_writer(file, rest_waits)) return false;
    edit_trace::SpanScope traced("write: the rest");
    auto written = replace_file_rows_unless(file, FileRows::AllButFlow, rest_waits);
    if (!written) return std::unexpected(written.error());
    if (!*written) edit_trace::note_span("rest of the write gave way", edit_trace::now_if_enabled());
    return *written;
  }
  if (!replaced) return std::unexpected(replaced.error());
  if (auto committed = scope->commit(); !committed) return base::fail("Datalog error: {}", committed.error().one_line());
  return true;
}

// The rest of a symbols write rewrites every moved node, call and recorded
// call of the file for its new line. The file's own rows were read by its
// first commit; what else it meets lies apart: each moved function's rows
// in the copy of the most called targets' calls and their entries in the
// index of those calls, a leaf per target it calls (its rows there sit by
// target), and the file's recorded calls. On a large store beside others'
// work those leaves are cold, and the rest read them one after the other
// with the writer held (20 ms each at the bench's slow disk), so the next
// edit that asked for the writer waited for the read under way. Read here
// side by side, with no transaction open, the rest's transaction finds them
// in the page cache. Only a hint: a lookup that fails or comes too late
// costs the rest nothing but its own read.
bool DatalogStore::read_rest_pages_before_the_writer(const graph::FileGraph& file,
                                                     const std::function<bool()>& stop) {
  datalog::Database* database = engine_->database();
  if (database == nullptr || database->in_memory()) return true;
  // (An edit already on its way: its worker is not kept while the reads
  // are asked for.)
  if (stop && stop()) return false;
  edit_trace::SpanScope traced("write: the rest's pages read before the writer");
  std::vector<std::string_view> ids;
  for (const parser::CodeNode& node : file.nodes)
    if (!parser::is_flow_node_id(node.id) && !parser::is_project_wide_node_type(node.node_type)) ids.push_back(node.id);
  if (ids.empty()) return true;
  std::sort(ids.begin(), ids.end());
  // Enough for the targets a large file calls among the most called
  // (their rows' leaves in both trees), within what the read-ahead's queue
  // keeps.
  constexpr std::size_t kMostTargets = 48;
  // A file's recorded calls fill a leaf for every few of its functions
  // (a leaf holds ~60 of them): looked up at as many of its ids as
  // read_ahead_own_rows spreads its lookups over, the leaves of a file of
  // a few hundred symbols are reached; its edges' leaves, under the same
  // ids, come with them. (At 128 ids the lookups of one rest held the
  // read-ahead's threads while the next edit's own reads waited.)
  constexpr std::size_t kSpread = 24;
  // The longest the rest waits for them: past it a stalled disk's reads
  // are the rest's own, as they were.
  constexpr std::chrono::milliseconds kMostWait{1000};
  auto batch = std::make_shared<datalog::LookupBatch>();
  // (Past the last id: every key that begins with it sorts below.)
  // Between the hand-offs too (each takes the read-ahead's queue, which a
  // burst of writes' hand-offs right after an edit shows keeps busy): an
  // edit that comes meanwhile has the lookups asked so far let go.
  const auto stopped = [&] {
    if (!stop || !stop()) return false;
    (void)batch->wait(std::chrono::milliseconds(0), stop);
    return true;
  };
  database->read_ahead_frequent_rows_joined("code_edge", "code_node", std::string(ids.front()),
                                            std::string(ids.back()) + '\x01', kMostTargets, batch);
  if (stopped()) return false;
  const std::size_t spread = std::min(kSpread, ids.size());
  // The edges put or removed (a new function's own, from the file's node)
  // enter the index on targets at the file's ids as well, a tree apart.
  constexpr std::size_t kTargetSpread = 32;
  std::vector<std::vector<std::pair<std::string, datalog::Value>>> call_sites, edges;
  for (std::size_t at = 0; at < spread; ++at) {
    const std::string id(ids[at * ids.size() / spread]);
    call_sites.push_back({{"source", datalog::Value(id)}});
    edges.push_back({{"source", datalog::Value(id)}});
  }
  const std::size_t target_spread = std::min(kTargetSpread, ids.size());
  for (std::size_t at = 0; at < target_spread; ++at)
    edges.push_back({{"target", datalog::Value(std::string(ids[at * ids.size() / target_spread]))}});
  database->read_ahead_writes("code_call_site", call_sites, /*first=*/false, batch);
  if (stopped()) return false;
  database->read_ahead_writes("code_edge", edges, /*first=*/false, batch);
  if (stopped()) return false;
  // And the file's shared copies, which it settles again (keyed by file
  // first: where the file's range begins).
  database->read_ahead_writes("code_node_share", {{{"file_path", datalog::Value(file.file_path)}}}, /*first=*/false,
                              batch);
  return batch->wait(kMostWait, stop) || !(stop && stop());
}

base::Result<bool> DatalogStore::replace_file_rows_unless(const graph::FileGraph& file, FileRows rows,
                                                          const std::function<bool()>& give_way) {
  const FileWriteNoted noted(*kept_candidates_, file.file_path);
  if (give_way && give_way()) return false;
  // One transaction for all steps when the engine offers it: one commit
  // instead of one per step, and a failure part-way leaves the file's old
  // graph in place. Without it (a scope already open on this thread, a
  // fake engine) the steps run on their own; the next replacement repairs
  // a partial one.
  ReportsMovedSharedNodes moved(*this);
  std::optional<datalog::Transaction> scope;
  datalog::Database* database = engine_->database();
  if (database != nullptr) {
    if (give_way) {
      // (It gives way while it waits for the writer too.)
      auto begun = database->begin_transaction_unless(give_way);
      if (begun && !*begun) return false;
      if (begun) scope.emplace(std::move(**begun));
    } else if (auto begun = database->begin_transaction()) {
      scope.emplace(std::move(*begun));
    }
  }
  // (An engine without transactions commits each statement as it goes.)
  if (scope || database == nullptr) moved.own_scope();
  bool gave_way = false;
  std::optional<edit_trace::MarksHeld> marks_held;
  // Between the steps, and inside their statements (a write of its own
  // rolls back whole).
  std::optional<datalog::WritesGiveWay> stoppable(std::in_place, scope && give_way ? &give_way : nullptr);
  base::Status replaced = replace_file_graph_steps(file, rows, scope && give_way ? &give_way : nullptr, &gave_way,
                                                   scope ? &*scope : nullptr, &marks_held);
  // (Its commit, once it has got that far, is not stopped.)
  const bool stopped = !replaced && stoppable->stopped();
  stoppable.reset();
  // (The scope rolls back as it ends.)
  if (gave_way || stopped) return false;
  if (!replaced) return std::unexpected(replaced.error());
  if (!scope) return true;
  if (auto committed = scope->commit(); !committed) return base::fail("Datalog error: {}", committed.error().one_line());
  return true;
}

// The first slice of a flow-row write reads the file's nodes and their
// edges with the writer held, and cannot give way to an edit: on a busy
// disk (20 ms a cold read) those reads held it 0.5-1.3 s while the next
// edit waited. Read first on a reader, the same rows' pages are in the
// system's cache when the slice reads them. Only a hint: a read that fails
// leaves the slice to read them itself.
void DatalogStore::read_own_rows_before_the_writer(const graph::FileGraph& file) {
  edit_trace::SpanScope traced("flow write: own rows read before the writer");
  auto nodes = read_rows(
      "?[id, name, node_type, file_path, start_line, end_line, start_col, end_col, signature, return_type, "
      "framework_role] := *code_node{id, name, node_type, file_path, start_line, end_line, start_col, end_col, "
      "signature, return_type, framework_role}, file_path = $file",
      {{"file", Value(file.file_path)}});
  std::set<std::string> ids;
  if (nodes)
    for (const Row& row : *nodes)
      if (!row.empty() && row[0].is_string()) ids.insert(row[0].as_string());
  for (const parser::CodeNode& node : file.nodes) ids.insert(node.id);
  if (!ids.empty())
    (void)read_rows("?[source, target, relation] := *code_edge{source, target, relation}, is_in(source, $ids)",
                    {{"ids", bound_texts(ids)}});
}

base::Result<bool> DatalogStore::replace_flow_rows_in_slices(const graph::FileGraph& file,
                                                             const std::function<bool()>& stop,
                                                             const std::function<void()>& between,
                                                             std::chrono::steady_clock::duration longest_slice) {
  const FileWriteNoted noted(*kept_candidates_, file.file_path);
  datalog::Database* database = engine_->database();
  // (Without transactions of its own the write goes whole, step by step.)
  if (database == nullptr || database->scope_held_by_this_thread())
    return replace_file_rows_unless(file, FileRows::FlowOnly, stop);
  if (stop && stop()) return false;
  read_own_rows_before_the_writer(file);
  if (stop && stop()) return false;
  std::optional<datalog::Transaction> scope;
  auto begin = [&]() -> base::Result<bool> {
    auto begun = database->begin_transaction_unless(stop);
    if (!begun) return std::unexpected(begun.error());
    if (!*begun) return false;
    scope.emplace(std::move(**begun));
    return true;
  };
  if (auto begun = begin(); !begun || !*begun) return begun;
  bool gave_way = false;
  std::optional<edit_trace::MarksHeld> marks_held;
  const Slices slices{.rows = kFlowRowsPerSlice, .longest = longest_slice, .commit = [&]() -> base::Status {
                        if (auto committed = scope->commit(); !committed)
                          return base::fail("Datalog error: {}", committed.error().one_line());
                        scope.reset();
                        if (between) between();
                        // The writer's mutex is not fair: an edit that asked
                        // for it meanwhile goes first.
                        database->let_waiting_writers_in(std::chrono::milliseconds(100));
                        if (stop && stop()) {
                          gave_way = true;
                          return base::fail("the write gave way");
                        }
                        auto begun = begin();
                        if (!begun) return std::unexpected(begun.error());
                        if (!*begun) {
                          gave_way = true;
                          return base::fail("the write gave way");
                        }
                        return {};
                      }};
  std::optional<datalog::WritesGiveWay> stoppable(std::in_place, stop ? &stop : nullptr);
  base::Status replaced = replace_file_graph_steps(file, FileRows::FlowOnly, stop ? &stop : nullptr, &gave_way,
                                                   nullptr, &marks_held, nullptr, &slices);
  const bool stopped = !replaced && stoppable->stopped();
  stoppable.reset();
  // (The slice under way, if any, rolls back as the scope ends.)
  if (gave_way || stopped) return false;
  if (!replaced) return std::unexpected(replaced.error());
  if (!scope) return base::fail("the flow rows' write lost its transaction");
  if (auto committed = scope->commit(); !committed) return base::fail("Datalog error: {}", committed.error().one_line());
  return true;
}

namespace {

// This file's types that go or whose own bases change.
std::set<std::string_view> reshaped_types(std::span<const NodeIdentity> before, std::span<const NodeIdentity> after,
                                          std::span<const EdgeEnds> ends_before, std::span<const EdgeEnds> ends_after) {
  auto inheritance = [](std::span<const EdgeEnds> ends) {
    std::set<std::pair<std::string_view, std::string_view>> pairs;
    for (const EdgeEnds& edge : ends)
      if (edge.relation == "EXTENDS" || edge.relation == "IMPLEMENTS") pairs.emplace(edge.source, edge.target);
    return pairs;
  };
  const auto pairs_before = inheritance(ends_before), pairs_after = inheritance(ends_after);
  std::set<std::string_view> kept_types, reshaped;
  for (const NodeIdentity& node : after)
    if (is_base_type(node.node_type)) kept_types.insert(node.id);
  for (const NodeIdentity& node : before)
    if (is_base_type(node.node_type) && !kept_types.contains(node.id)) reshaped.insert(node.id);
  for (const auto& pair : pairs_before)
    if (!pairs_after.contains(pair)) reshaped.insert(pair.first);
  for (const auto& pair : pairs_after)
    if (!pairs_before.contains(pair)) reshaped.insert(pair.first);
  return reshaped;
}

}  // namespace

namespace {

// The steps of one file's write, each timed on its own while edits are
// traced (base/edit_trace.h): which of them an edit's tail waits on. The
// write of a file's flow rows alone is told apart (`flow_what`): it comes
// after the edit showed, and holds the writer from the next edits. Between
// steps the write may be told to give way (`next` then says false).
class WriteStep {
 public:
  WriteStep(bool flow, const std::function<bool()>* give_way) : flow_(flow), give_way_(give_way) {}
  bool next(const char* what, const char* flow_what) {
    current_.reset();
    if (give_way_ != nullptr && (*give_way_)()) return false;
    current_.emplace(flow_ ? flow_what : what);
    return true;
  }
  // The steps after this one may give way (a write whose first part is
  // committed and whose rest may wait); null: none does.
  void give_way_from_here(const std::function<bool()>* give_way) { give_way_ = give_way; }

 private:
  bool flow_;
  const std::function<bool()>* give_way_;
  std::optional<edit_trace::SpanScope> current_;
};

}  // namespace

// The leaves an edit's new nodes enter (the node table's at each id, the
// name index's, the frequent targets' copy, the recorded calls under each
// name) are pages no earlier step of the write reads: on a large store
// beside others' work each is a cold read, which SQLite makes one after
// the other as it puts the row. Asked for side by side as soon as the
// file's stored ids are known (the nodes under other ids are the new
// ones), they are read while the write reads the file's own rows, and the
// put finds them read or under way.
void DatalogStore::read_ahead_new_rows(const graph::FileGraph& file, const std::vector<std::string_view>& stored_ids,
                                       const std::function<bool(std::string_view)>& own_node) {
  datalog::Database* database = engine_->database();
  if (database == nullptr) return;
  const std::unordered_set<std::string_view> stored(stored_ids.begin(), stored_ids.end());
  std::vector<std::vector<std::pair<std::string, datalog::Value>>> nodes, names;
  for (const parser::CodeNode& node : file.nodes) {
    // (Nodes shown project-wide are settled from the files' copies, not put.)
    if (!own_node(node.id) || stored.contains(node.id) || parser::is_project_wide_node_type(node.node_type)) continue;
    nodes.push_back(
        {{"id", datalog::Value(node.id)}, {"name", datalog::Value(node.name)}, {"file_path", datalog::Value(node.file_path)}});
    names.push_back({{"name", datalog::Value(node.name)}});
  }
  // Ahead of the file's own rows queued beside them, which the file's job
  // asked for as it began: the put comes right after their read, and each
  // of its leaves is a cold read one after the other.
  database->read_ahead_writes_soon("code_call_site", names, datalog::LeafUrgency::PutInto);
  database->read_ahead_writes_soon("code_node", nodes, datalog::LeafUrgency::PutInto);
}

// The file's own rows, which the next steps read by id (its nodes) and by
// source (its edges), lie in a few leaves under its id stem; SQLite reads
// them one after the other, each cold on a busy disk (the first commit's
// "own nodes read" and "own edges read", 100-300 ms at p99 with 20 ms a
// read). Looked up side by side at ids spread over the file's, they come
// in together, and the reads find them read or under way.
void DatalogStore::read_ahead_own_rows(const std::vector<std::string_view>& stored_ids) {
  datalog::Database* database = engine_->database();
  if (database == nullptr || stored_ids.empty()) return;
  // Enough to reach every leaf of a file of a few hundred symbols, few
  // enough to leave room in the read-ahead's queue for the new rows'.
  constexpr std::size_t kMostSpread = 24;
  std::vector<std::string_view> sorted(stored_ids.begin(), stored_ids.end());
  std::sort(sorted.begin(), sorted.end());
  const std::size_t spread = std::min(kMostSpread, sorted.size());
  std::vector<std::vector<std::pair<std::string, datalog::Value>>> nodes, edges;
  for (std::size_t at = 0; at < spread; ++at) {
    const std::string id(sorted[at * sorted.size() / spread]);
    nodes.push_back({{"id", datalog::Value(id)}});
    edges.push_back({{"source", datalog::Value(id)}});
  }
  database->read_ahead_writes("code_node", nodes);
  database->read_ahead_writes("code_edge", edges);
}

// The level above the leaves of each tree an edit's reads go down first
// is wide: a file no earlier edit touched met its page there cold, then
// the leaf, one after the other. The index on paths gives the file's ids,
// the table the rows under them and under the file's stem, and the index
// on names is where each new symbol's row goes. The edge table's too: the
// file's edges are read by source right after its ids, and the first edit
// after the page cache let go met that level cold (a 76 ms wait on a disk
// others kept busy). Asked as the watch starts, the first walk (a read of
// each page it keeps) is done before the first edit, whose insert's
// siblings are found through the pages it kept.
void DatalogStore::keep_edit_pages_resident() {
  datalog::Database* database = engine_->database();
  if (database == nullptr) return;
  database->keep_upper_pages_resident(
      {{"code_node", "file_path"}, {"code_node", ""}, {"code_node", "name"}, {"code_edge", ""}});
}

// A symbols write begins with a chain of reads, each needing the one
// before: the file's ids from the index on paths (its upper page, then its
// leaf), then the rows of those ids and the edges from them. Beside other
// work every one is a cold read of tens of ms, all of them with the writer
// held (begun -> written a median of ~100 ms at 20 ms a read). Asked for as
// the edit's job begins, on the read-ahead's readers and ahead of what
// waits there, the chain runs beside the parse; the ids' rows and edges are
// looked up one by one side by side as soon as the ids are in, and the
// edges' leaf at the file's stem without waiting for them. The write then
// finds the pages read or under way. (The id stem's lookup beside the
// parse reads the index on paths at the file's entries first as well.)
void DatalogStore::read_ahead_file_rows(std::string_view file_path, std::string_view id_stem) {
  datalog::Database* database = engine_->database();
  if (database == nullptr) return;
  // As many as read_ahead_own_rows reaches over the whole file.
  constexpr std::size_t kSpread = 8;
  keep_edit_pages_resident();
  database->read_ahead_rows_under("code_node", "file_path", Value(std::string(file_path)), ids_apart_from_flow_nodes(),
                                  "code_edge", std::string(id_stem) + "_", kSpread);
  // The new function's entry in the index on paths fills the file's leaf
  // (built packed) and reads the leaf's neighbours inside the insert; the
  // one before the file's entries no lookup by path reaches but through the
  // file's own leaf, a cold read after the other (see insert_siblings.h).
  database->read_ahead_insert_siblings("code_node", "file_path", std::string(file_path), datalog::LeafUrgency::PutInto);
  // And every leaf of the file's entries there, the middle ones too: a
  // file of many blocks spans several, and the write's reads of its other
  // ranges of ids, and the new function's insert, met them a cold read
  // after the first (the lookups by key reach them only through it).
  database->read_ahead_index_entries("code_node", "file_path", std::string(file_path));
  // And the file's own rows (its nodes, its edges by source), under ids of
  // its stem: found through the tables' kept upper pages, they are read
  // from the job's start rather than once the ids come back from the path
  // index, a cold read later (the first commit read its nodes' leaves one
  // after the other while the lookups by id were still under way).
  const std::string from = std::string(id_stem) + "_";
  std::string to = from;
  to.back() = static_cast<char>(to.back() + 1);
  // First the frequent targets' copy's index on sources over the same
  // range: the new function's insert enters it through a trigger at the
  // new id, a leaf the first commit waited for in 2-12 edits of 100 on the
  // Linux tree's store at 20 ms a cold read (the lookup at that id came
  // only with the parsed ids, behind every thread's cold reads of the
  // job's start); the tables' leaves are mostly the rest's, which comes
  // later.
  // The file's entries in the index on paths go before all of those (the
  // write's first read; with a walk waiting behind twenty threads' cold
  // reads, the entries' leaves came 20-30 ms into the job, after the node
  // table's), the new row's leaves next, and the edges, which only the
  // rest reads, last.
  database->read_ahead_joined_copies_range("code_node", from, to, datalog::LeafUrgency::PutInto);
  database->read_ahead_key_range("code_node", from, to, datalog::LeafUrgency::PutInto);
  database->read_ahead_key_range("code_edge", from, to, datalog::LeafUrgency::Later);
}

// A new function's row enters the index on names at its name, a leaf far
// from the file's others, and the index is built packed: the insert fills
// that leaf and reads its neighbours inside itself, two cold reads one
// after the other on a busy disk. Looked up once the write has the stored
// ids, a few ms before the put, they came too late: the slowest edits of a
// run waited for both (begun -> written 43-45 ms at 20 ms a read). The
// names the file held at its last index tell its new functions as soon as
// the parse ends, with the stem question's read still under way, so
// those leaves are read beside it. A name that only looks new (a record
// older than the store's rows) costs a useless read, never a wrong row.
void DatalogStore::read_ahead_new_functions(const graph::FileGraph& file,
                                            const std::set<std::string, std::less<>>& recorded) {
  datalog::Database* database = engine_->database();
  if (database == nullptr) return;
  // An edit brings one or two; a record that no longer fits the file
  // (rewritten whole) would bring every function, most of them stored.
  constexpr std::size_t kMostNew = 8;
  const std::string_view function = parser::node_kind_label(parser::NodeKind::Function);
  const std::string_view method = parser::node_kind_label(parser::NodeKind::Method);
  std::vector<std::vector<std::pair<std::string, datalog::Value>>> nodes, names;
  std::set<std::string_view> new_names;
  for (const parser::CodeNode& node : file.nodes) {
    if (node.node_type != function && node.node_type != method) continue;
    if (parser::is_flow_node_id(node.id) || recorded.contains(node.name)) continue;
    if (!new_names.insert(node.name).second) continue;
    if (new_names.size() > kMostNew) break;
    nodes.push_back(
        {{"id", datalog::Value(node.id)}, {"name", datalog::Value(node.name)}, {"file_path", datalog::Value(node.file_path)}});
    names.push_back({{"name", datalog::Value(node.name)}});
  }
  if (nodes.empty()) return;
  // With the reads by number: the parsed ids' lookups, queued a moment
  // before, took every other thread for a cold read each, and the new
  // name's leaf of the call sites (which marking its callers due reads
  // right after the put) began 20 ms late.
  database->read_ahead_writes_soon("code_node", nodes, datalog::LeafUrgency::PutInto);
  database->read_ahead_writes_soon("code_call_site", names, datalog::LeafUrgency::PutInto);
  for (const auto& name : names)
    database->read_ahead_insert_siblings("code_node", "name", name[0].second.as_string(), datalog::LeafUrgency::PutInto);
}

// The write's first reads and its first put wait on leaves keyed by the
// file's ids: the index on paths at each id (the file's ids come from it,
// a leaf after the other when they span several), the node table at each
// id, and the frequent targets' copy by source, which a new node's insert
// enters through a trigger. Without the ids stored the read-ahead at the
// job's start reaches only the first of those leaves, and the ones under
// the ids it reads come a cold read later, once the write already waits
// (the new function's copy leaf was the commonest cold read of an edit's
// first commit, 20 ms each). The parse has the ids a few ms into the job,
// and the ones stored are nearly all of them, a new node's among them:
// looked up there, beside the id stem question's read, every such leaf is
// read by the time the write begins. Spread over the file's ids and taken
// in an order that puts far-apart ones first, the first lookups on the
// threads go to different leaves, not one after the other into the same.
void DatalogStore::read_ahead_parsed_rows(const graph::FileGraph& file) {
  datalog::Database* database = engine_->database();
  if (database == nullptr) return;
  // A leaf of the path index holds ~180 of a file's entries and one of the
  // node table ~60 rows: as many ids spread over a file of a few hundred
  // symbols reach every leaf, and are few enough to leave the threads to
  // the other edits' lookups.
  constexpr std::size_t kMostIds = 32;
  std::vector<std::string_view> ids;
  for (const parser::CodeNode& node : file.nodes)
    if (!parser::is_flow_node_id(node.id) && !parser::is_project_wide_node_type(node.node_type))
      ids.push_back(node.id);
  if (ids.empty()) return;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  const std::size_t count = std::min(kMostIds, ids.size());
  // Bit-reversed positions: halves, then quarters, then eighths.
  std::size_t bits = 0;
  while ((std::size_t{1} << bits) < count) ++bits;
  std::vector<std::vector<std::pair<std::string, datalog::Value>>> rows;
  rows.reserve(count);
  for (std::size_t at = 0; at < (std::size_t{1} << bits); ++at) {
    std::size_t reversed = 0;
    for (std::size_t bit = 0; bit < bits; ++bit)
      if ((at >> bit) & 1U) reversed |= std::size_t{1} << (bits - 1 - bit);
    if (reversed >= count) continue;
    // Both ends among them: a new node's id sorting past the file's last
    // enters the leaf that last one is in.
    const std::string_view id = ids[count == 1 ? 0 : reversed * (ids.size() - 1) / (count - 1)];
    rows.push_back({{"id", datalog::Value(std::string(id))}, {"file_path", datalog::Value(file.file_path)}});
  }
  database->read_ahead_writes("code_node", rows, /*first=*/true);
  // The nodes shown project-wide (a C file's includes) are read back by
  // the rest, which settles them right after the edit shows; their ids lie
  // under other stems, a leaf of the node table each apart from the
  // file's. Asked for with the edit's own lookups, they are read by then
  // (put behind what waits, they were not, and the runs were no better).
  std::vector<std::vector<std::pair<std::string, datalog::Value>>> shown;
  for (const parser::CodeNode& node : file.nodes)
    if (parser::is_project_wide_node_type(node.node_type) && shown.size() < kMostIds)
      shown.push_back({{"id", datalog::Value(node.id)}});
  database->read_ahead_writes("code_node", shown, /*first=*/true);
}

base::Status DatalogStore::replace_file_graph_steps(const graph::FileGraph& file, FileRows part,
                                                    const std::function<bool()>* give_way, bool* gave_way,
                                                    datalog::Transaction* scope,
                                                    std::optional<edit_trace::MarksHeld>* marks_held,
                                                    NewNodesFirst* early, const Slices* slices) {
  WriteStep step(part == FileRows::FlowOnly, give_way);
  if (part != FileRows::FlowOnly) note_macro_bodies(*macro_callers_, file.nodes);
  // A step told to give way ends the write with a failure the caller reads
  // as that answer (it rolls the transaction back).
  auto given_way = [&]() -> base::Status {
    if (gave_way != nullptr) *gave_way = true;
    return base::fail("the write gave way");
  };
  // The rows this write replaces (see FileRows): a node by its id, an edge
  // by its ends. The other rows of the file are neither read as stale nor
  // written.
  auto own_node = [part](std::string_view id) {
    return part == FileRows::All || parser::is_flow_node_id(id) == (part == FileRows::FlowOnly);
  };
  auto flow_edge = [](std::string_view source, std::string_view target) {
    return parser::is_flow_node_id(source) || parser::is_flow_node_id(target);
  };
  // The first commit's nodes under new ids, put with what they bring: the
  // callers of their names elsewhere, and what follows fields that came.
  auto put_new_nodes_first = [&](const std::vector<parser::CodeNode>& nodes, const std::vector<NodeIdentity>& identities,
                                 bool with_fields) -> base::Status {
    if (!step.next("write: new nodes put", "flow write: new nodes put")) return given_way();
    if (auto status = put_nodes(nodes); !status) return status;
    if (!step.next("write: new names marked due", "flow write: new names marked due")) return given_way();
    const TouchedNames brought = touched_names({}, identities, {}, {});
    if (auto status = mark_users_due(brought.calls, brought.types); !status) return status;
    if (with_fields) {
      if (auto status = mark_field_users_due(); !status) return status;
      const parser::Language language = parser::language_of_path(file.file_path);
      if (parser::call_rules(language).module_variables_stored && language != parser::Language::Go)
        if (auto status = mark_importers_due(file.file_path); !status) return status;
    }
    return {};
  };
  if (!step.next("write: own nodes read", "flow write: own nodes read")) return given_way();
  // Every stored column is compared, so a change of name, column, return
  // type or framework role is written too, not only moves and new
  // signatures. The path is bound as it is stored (see bound_texts).
  const std::string node_columns =
      "?[id, name, node_type, file_path, start_line, end_line, start_col, end_col, signature, return_type, "
      "framework_role] := *code_node{id, name, node_type, file_path, start_line, end_line, start_col, end_col, "
      "signature, return_type, framework_role}, ";
  base::Result<std::vector<Row>> read;
  // The ids the parse shows project-wide (a C file's includes) whose rows
  // the first commit leaves unread: see below.
  std::vector<std::string> shown_later;
  if (part == FileRows::AllButFlow) {
    // The file's ids come from the index on paths alone; only the rows
    // this write compares are read from the table, whose blocks and
    // variables (under ids of their own prefixes) lie in pages apart.
    // The index lists those blocks and variables too, most of a C file's
    // entries (3,477 of fs/ext4/inode.c's 3,602), in the middle of its
    // range: the ids are read from the parts before, between and after
    // their prefixes, so a first edit of a large file reads one or two of
    // the index's pages from the disk instead of every one of them.
    std::vector<Row> ids;
    for (const auto& [above, below] : ids_apart_from_flow_nodes()) {
      std::string script = "?[id] := *code_node{id, file_path}, file_path = $file";
      datalog::Params params{{"file", Value(file.file_path)}};
      if (above) {
        script += ", id >= $above";
        params.emplace("above", Value(std::string(*above)));
      }
      if (below) {
        script += ", id < $below";
        params.emplace("below", Value(std::string(*below)));
      }
      auto read_part = read_rows(script, params);
      if (!read_part) return std::unexpected(read_part.error());
      ids.insert(ids.end(), std::make_move_iterator(read_part->begin()), std::make_move_iterator(read_part->end()));
    }
    std::vector<std::string_view> wanted;
    for (const Row& row : ids)
      if (!row.empty() && row[0].is_string() && own_node(row[0].as_string())) wanted.push_back(row[0].as_string());
    if (early != nullptr) {
      read_ahead_new_rows(file, wanted, own_node);
      read_ahead_own_rows(wanted);
      // The nodes a C file shows project-wide lie under ids of other stems,
      // a leaf of the node table each apart from the file's own, and the
      // first commit needs nothing of them (they are settled from the
      // files' copies with the rest): their rows are read once the new
      // nodes are in, so that a cold leaf of theirs, the commonest one
      // left on an edit's path, no longer holds the edit back.
      std::set<std::string_view> parsed_shown;
      for (const parser::CodeNode& node : file.nodes)
        if (parser::is_project_wide_node_type(node.node_type)) parsed_shown.insert(node.id);
      std::erase_if(wanted, [&](std::string_view id) {
        if (!parsed_shown.contains(id)) return false;
        shown_later.emplace_back(id);
        return true;
      });
    }
    // A write whose rest goes apart commits its new nodes from the stored
    // ids alone, and the names and kinds of those the parse no longer
    // has (a stale node's name and kind keep a node back under a new id
    // from counting as new). The node table's rows of the rest, which the
    // whole read below compares, are not read at all: their leaves were
    // the commonest cold read left on an edit's path, and a C file's own
    // row holds its macros (an AMD display file's run over several
    // overflow pages, each found only from the one before, which a search
    // that meets the row reads whole: up to three cold reads one after the
    // other). The rest reads them in its own transaction.
    if (early != nullptr && early->rest_apart && early->rest_waits != nullptr && scope != nullptr &&
        marks_held != nullptr && !wanted.empty()) {
      // As the whole read below works them out: the last of nodes sharing
      // an id, those not stored, and of those the ones no stale node of
      // the same name and kind goes with.
      std::map<std::string_view, const parser::CodeNode*> last;
      for (const parser::CodeNode& node : file.nodes)
        if (!parser::is_project_wide_node_type(node.node_type)) last[node.id] = &node;
      std::set<std::string_view> parsed_ids;
      for (const parser::CodeNode& node : file.nodes)
        if (!parser::is_project_wide_node_type(node.node_type) && last[node.id] == &node && own_node(node.id))
          parsed_ids.insert(node.id);
      const std::set<std::string_view> stored_ids(wanted.begin(), wanted.end());
      std::vector<std::string_view> unparsed;
      for (std::string_view id : wanted)
        if (!parsed_ids.contains(id)) unparsed.push_back(id);
      std::set<std::pair<std::string, std::string>> leaving;
      if (!unparsed.empty()) {
        auto named = read_rows("?[id, name, node_type] := *code_node{id, name, node_type}, is_in(id, $ids)",
                               {{"ids", bound_texts(unparsed)}});
        if (!named) return std::unexpected(named.error());
        for (Row& row : *named) {
          if (row.size() < 3 || !row[0].is_string() || !own_node(row[0].as_string())) continue;
          std::string name = value_as_string(std::move(row[1])).value_or("");
          std::string node_type = value_as_string(std::move(row[2])).value_or("");
          if (!parser::is_project_wide_node_type(node_type)) leaving.emplace(std::move(name), std::move(node_type));
        }
      }
      std::vector<NodeIdentity> brought_nodes;
      std::vector<parser::CodeNode> put_first;
      bool with_fields = false, file_new = false;
      for (const parser::CodeNode& node : file.nodes) {
        if (!parsed_ids.contains(node.id) || last[node.id] != &node || stored_ids.contains(node.id)) continue;
        with_fields = with_fields || holds_fields(node.node_type, node.return_type);
        file_new = file_new || node.node_type == "FILE";
        if (leaving.contains({node.name, node.node_type})) continue;
        brought_nodes.push_back({node.id, node.name, node.node_type});
        put_first.push_back(node);
      }
      if (!brought_nodes.empty() && !file_new) {
        if (auto put = put_new_nodes_first(put_first, brought_nodes, with_fields); !put) return put;
        if (!step.next("write: new nodes committed", "flow write: new nodes committed")) return given_way();
        early->rest_due = true;
        if (auto committed = scope->commit(); !committed)
          return base::fail("Datalog error: {}", committed.error().one_line());
        marks_held->emplace();
        return {};
      }
    }
    read = wanted.empty() ? std::vector<Row>{} : read_rows(node_columns + "is_in(id, $ids)", {{"ids", bound_texts(wanted)}});
  } else {
    read = read_rows(node_columns + "file_path = $file", {{"file", Value(file.file_path)}});
  }
  if (!read) return std::unexpected(read.error());
  // The file's own nodes as stored; the project-wide nodes shown with this
  // file are settled from the files' copies instead.
  std::map<std::string, Row> stored;
  std::set<std::string> shown_here;
  for (Row& row : *read)
    if (auto entry = stored_node_row(std::move(row))) {
      if (parser::is_project_wide_node_type(entry->second[2].as_string())) {
        if (part != FileRows::FlowOnly) shown_here.insert(entry->first);
      } else if (own_node(entry->first)) {
        stored.insert(std::move(*entry));
      }
    }

  std::set<std::string> new_ids;
  std::vector<parser::CodeNode> changed;
  // Stored under the same id, name, kind and file, with other columns
  // changed (a line put above them moves every node of the file).
  std::vector<const parser::CodeNode*> moved;
  std::vector<const parser::CodeNode*> copies;
  std::vector<NodeIdentity> before, after;
  // Whether a class's fields came, went or changed their types.
  bool fields_changed = false;
  // The nodes under ids the store does not hold yet, and whether one of
  // them holds fields or is the file's own node (a new file).
  std::vector<NodeIdentity> appeared;
  bool appeared_with_fields = false;
  bool file_appeared = false;
  // Go definitions whose file's build line changed.
  std::vector<std::string_view> rebuilt;
  // The names of functions whose signatures changed where overloads are
  // told apart by them (C++, and headers, which may hold C++).
  const parser::Language file_language = parser::language_of_path(file.file_path);
  const bool overloaded = file_language == parser::Language::Cpp || parser::is_c_header_path(file.file_path);
  std::vector<std::string> resigned;
  bool module_variables_changed = false;
  // A C++ file's type aliases (its FILE node's return_type) came, went or
  // changed: calls through them in the files that include it relink.
  bool aliases_changed = false;
  // A C source's macros (its FILE node's return_type) came, went or
  // changed: the sources that include it see them.
  bool source_macros_changed = false;
  // Of nodes sharing an id the last is stored, as an import of the list
  // would store it.
  std::map<std::string_view, const parser::CodeNode*> last_of;
  for (const parser::CodeNode& node : file.nodes)
    if (!parser::is_project_wide_node_type(node.node_type)) last_of[node.id] = &node;
  for (const parser::CodeNode& node : file.nodes) {
    if (parser::is_project_wide_node_type(node.node_type)) {
      if (part != FileRows::FlowOnly) copies.push_back(&node);
      continue;
    }
    if (last_of[node.id] != &node || !own_node(node.id)) continue;
    new_ids.insert(node.id);
    after.push_back({node.id, node.name, node.node_type});
    auto it = stored.find(node.id);
    if (holds_fields(node.node_type, node.return_type)) {
      if (it == stored.end()) appeared_with_fields = true;
      else if (typing_text(node.node_type, it->second[kReturnTypeColumn].as_string()) !=
               typing_text(node.node_type, *node.return_type))
        fields_changed = true;
    }
    if (node.node_type == "FILE" && overloaded &&
        (it == stored.end() ? !node.return_type.value_or("").empty()
                            : it->second[kReturnTypeColumn].as_string() != node.return_type.value_or("")))
      aliases_changed = true;
    if (node.node_type == "FILE" && file_language == parser::Language::C && !overloaded &&
        (it == stored.end() ? !node.return_type.value_or("").empty()
                            : it->second[kReturnTypeColumn].as_string() != node.return_type.value_or("")))
      source_macros_changed = true;
    // A module's variables and the classes they hold (its file node's
    // return_type): calls through the module from its importers follow
    // them, and in Go the calls of the package's own other files too.
    if (node.node_type == "FILE" && parser::call_rules(file_language).module_variables_stored &&
        (it == stored.end() ? !node.return_type.value_or("").empty()
                            : it->second[kReturnTypeColumn].as_string() != node.return_type.value_or(""))) {
      module_variables_changed = true;
      // (A Go package's other files name its variables with no import:
      // their calls through them are routed as calls through fields are.)
      if (file_language == parser::Language::Go) fields_changed = true;
    }
    // A Go function's signature says what its call gives (`w` of `r, w :=
    // io.Pipe()`) and a method's whose type it is: calls routed through
    // them elsewhere follow it.
    if (it != stored.end() && go_callable(file.file_path, node.node_type)) {
      const std::string& was = it->second[kSignatureColumn].as_string();
      const std::string& now = node.signature.value_or("");
      if (go_typing(was) != go_typing(now)) fields_changed = true;
      // Built on other platforms now, or no longer: a same-named
      // definition elsewhere may be the one the callers run.
      if (parser::go_signature_build(was) != parser::go_signature_build(now)) rebuilt.push_back(node.name);
    }
    // A Go type built on other platforms or tags now, or no longer: values
    // of a same-named type elsewhere may be the ones whose methods run.
    if (it != stored.end() && node.file_path.ends_with(".go") &&
        (node.node_type == "STRUCT" || node.node_type == "INTERFACE" || node.node_type == "TYPE") &&
        parser::go_signature_build(it->second[kSignatureColumn].as_string()) !=
            parser::go_signature_build(node.signature.value_or(""))) {
      fields_changed = true;
      rebuilt.push_back(node.name);
    }
    // A Rust item the default build makes now, or no longer (its parent
    // module's `#[cfg(..)] mod` turned): calls elsewhere that reached its
    // twin may run this one, or the twin, now. (Its type's methods with
    // it, `imp::OnceCell::new()`: the type is named too.)
    if (it != stored.end() && node.file_path.ends_with(".rs") &&
        parser::rust_signature_left_out(it->second[kSignatureColumn].as_string()) !=
            parser::rust_signature_left_out(node.signature.value_or("")))
      rebuilt.push_back(node.name);
    if (it == stored.end()) {
      changed.push_back(node);
      appeared.push_back({node.id, node.name, node.node_type});
      file_appeared = file_appeared || node.node_type == "FILE";
      continue;
    }
    Row row = node_row(node);
    if (it->second == row) continue;
    // A C++ function whose parameters changed may no longer be the overload
    // its callers' arguments fit best: their calls are linked again.
    // So may one moved to another namespace: `a::f()` elsewhere no
    // longer reaches it, `b::f()` now does.
    if (overloaded && parser::is_call_target_type(node.node_type) &&
        (it->second[kSignatureColumn].as_string() != row[kSignatureColumn].as_string() ||
         parser::function_scope(it->second[kReturnTypeColumn].as_string()) !=
             parser::function_scope(node.return_type.value_or(""))))
      resigned.push_back(node.name);
    if (engine_->database() != nullptr && std::equal(row.begin(), row.begin() + kIndexedNodeColumns, it->second.begin()))
      moved.push_back(&node);
    else
      changed.push_back(node);
  }
  std::vector<std::string> stale;
  std::set<std::string> all_ids = new_ids;
  for (const auto& [id, row] : stored) {
    before.push_back({id, row[1].as_string(), row[2].as_string()});
    all_ids.insert(id);
    if (new_ids.contains(id)) continue;
    stale.push_back(id);
    if (holds_fields(row[2].as_string(), row[kReturnTypeColumn].as_string())) fields_changed = true;
  }
  // A go.mod whose module or local replacements change (or that comes or
  // goes) moves where Go import paths lead: every Go call may end
  // elsewhere.
  bool go_modules_moved = false, csharp_usings_moved = false;
  if (parser::is_go_module_file(file.file_path) || parser::is_csharp_project_file(file.file_path)) {
    std::string was, now;
    for (const auto& [id, row] : stored)
      if (row[2].as_string() == "FILE") was = row[kReturnTypeColumn].as_string();
    for (const parser::CodeNode& node : file.nodes)
      if (node.node_type == "FILE") now = node.return_type.value_or("");
    (parser::is_go_module_file(file.file_path) ? go_modules_moved : csharp_usings_moved) = was != now;
  }

  // An edit's new symbols are what a query asks for first, and the rest of
  // the write (every moved node, call and recorded call of the file rewritten
  // for its new line, each with the copies its triggers keep; a random page
  // of a large store each) took as long again before they showed. The nodes
  // under new ids are committed first, beside the file's old rows, which
  // still hold: nothing is removed yet, and no edge leads to a node that is
  // not there. A new file has nothing to show beside and goes whole.
  //
  // What those nodes bring is settled in the same commit (the callers of
  // their names elsewhere, and what follows fields that came), so that the
  // rest needs nothing the store does not hold: it is what a write of the
  // same graph reading the store after that commit would do. That is what
  // lets the rest wait (`early->rest_waits`: an edit of another file is on
  // its way, which would otherwise wait for the writer behind it), give way
  // between its steps, be done later by writing the graph again, or be
  // taken over by the file's next write; and a process killed in between
  // leaves a store that the file's next write (the next start's) settles.
  // A node back under a new id only because its line moved (a function
  // defined twice in the file carries its line in its id) brings no name:
  // its callers reach its old node, still stored, and it goes with the
  // rest, which removes that node and touches its name. Marked here as
  // well, a common name (`dprintk` of a USB driver: thousands of callers,
  // cold pages) held the first commit, and so the edit, 70-125 ms; put
  // here, each such node's rows met cold leaves of their own in every tree
  // they enter (up to 15 reads one after the other in one edit), for a
  // node that only says what its old one says with another line, as the
  // nodes kept under their ids say it until the rest moves them.
  std::set<std::pair<std::string_view, std::string_view>> going;
  for (const std::string& id : stale)
    if (auto it = stored.find(id); it != stored.end()) going.emplace(it->second[1].as_string(), it->second[2].as_string());
  std::vector<NodeIdentity> bringing;
  for (const NodeIdentity& node : appeared)
    if (!going.contains({node.name, node.node_type})) bringing.push_back(node);
  // The rows left unread above, taken in as the first read would have:
  // a node shown project-wide is settled with the rest; one the store holds
  // as the file's own (which the parse's ids never make) goes as stale.
  auto take_shown_later = [&]() -> base::Status {
    if (shown_later.empty()) return {};
    auto late = read_rows(node_columns + "is_in(id, $ids)", {{"ids", bound_texts(shown_later)}});
    if (!late) return std::unexpected(late.error());
    shown_later.clear();
    for (Row& row : *late) {
      auto entry = stored_node_row(std::move(row));
      if (!entry) continue;
      if (parser::is_project_wide_node_type(entry->second[2].as_string())) {
        shown_here.insert(entry->first);
        continue;
      }
      if (!own_node(entry->first) || new_ids.contains(entry->first)) continue;
      auto [it, inserted] = stored.insert(std::move(*entry));
      if (!inserted) continue;
      before.push_back({it->first, it->second[1].as_string(), it->second[2].as_string()});
      all_ids.insert(it->first);
      stale.push_back(it->first);
      if (holds_fields(it->second[2].as_string(), it->second[kReturnTypeColumn].as_string())) fields_changed = true;
    }
    return {};
  };
  // (Only such nodes: nothing is shown first, the write goes whole.)
  const bool first_apart = early != nullptr && scope != nullptr && marks_held != nullptr &&
                           part == FileRows::AllButFlow && !bringing.empty() && !file_appeared;
  if (!first_apart) fields_changed = fields_changed || appeared_with_fields;
  if (!first_apart)
    if (auto taken = take_shown_later(); !taken) return taken;
  if (first_apart) {
    const std::set<std::string_view> bringing_ids = [&] {
      std::set<std::string_view> ids;
      for (const NodeIdentity& node : bringing) ids.insert(node.id);
      return ids;
    }();
    std::vector<parser::CodeNode> first;
    std::erase_if(changed, [&](parser::CodeNode& node) {
      if (!bringing_ids.contains(node.id)) return false;
      first.push_back(std::move(node));
      return true;
    });
    if (auto put = put_new_nodes_first(first, bringing, appeared_with_fields); !put) return put;
    if (!step.next("write: new nodes committed", "flow write: new nodes committed")) return given_way();
    if (early->rest_waits != nullptr && (early->rest_apart || (*early->rest_waits)())) {
      early->rest_due = true;
      if (auto committed = scope->commit(); !committed)
        return base::fail("Datalog error: {}", committed.error().one_line());
      marks_held->emplace();
      return {};
    }
    if (auto committed = scope->commit_and_go_on(); !committed)
      return base::fail("Datalog error: {}", committed.error().one_line());
    // The job's moments stay those of the commit that made the edit visible.
    marks_held->emplace();
    early->rest_begun = true;
    if (auto taken = take_shown_later(); !taken) return taken;
    // From here on the write is the rest: the new nodes count as stored
    // (their names were marked above), and it gives way as a later write of
    // it would.
    before.insert(before.end(), bringing.begin(), bringing.end());
    step.give_way_from_here(early->rest_waits);
  }

  // The file's edges as stored go whole (the graph brings them again), and
  // with its old nodes every edge into them: links from other files that
  // would otherwise point at nothing.
  if (!step.next("write: own edges read", "flow write: own edges read")) return given_way();
  // (Every column, in the order of the edge import's cells: an edge stored
  // as the graph brings it again is not written again.)
  // (The flow rows' edges start at the file's symbols too: a def-use
  // variable's comes from the function that defines it.)
  // Of a symbol's edges the flow rows' write keeps only those into blocks
  // and variables (see below): its calls and uses, a quarter or more of a
  // large C file's edges, are left in the store rather than read and
  // dropped.
  std::set<std::string> symbol_sources;
  if (part == FileRows::FlowOnly)
    for (const auto& [id, node] : last_of)
      if (!all_ids.contains(std::string(id))) symbol_sources.emplace(id);
  const std::string edge_columns =
      "?[source, target, relation, target_name, call_line, tier, confidence, extractor, later_lines] := "
      "*code_edge{source, target, relation, target_name, call_line, tier, confidence, extractor, later_lines}, "
      "is_in(source, $ids)";
  auto old_edges = read_rows(edge_columns, {{"ids", bound_texts(all_ids)}});
  if (!old_edges) return std::unexpected(old_edges.error());
  if (!symbol_sources.empty()) {
    auto into_flow = read_rows(edge_columns + ", (starts_with(target, $blocks) or starts_with(target, $variables))",
                               {{"ids", bound_texts(symbol_sources)},
                                {"blocks", Value(std::string(parser::kBlockIdPrefix))},
                                {"variables", Value(std::string(parser::kFlowVariableIdPrefix))}});
    if (!into_flow) return std::unexpected(into_flow.error());
    old_edges->insert(old_edges->end(), std::make_move_iterator(into_flow->begin()),
                      std::make_move_iterator(into_flow->end()));
  }
  if (part != FileRows::All) {
    // A symbol that goes takes its flow edges with it: none is left from a
    // node that is not there.
    const std::set<std::string_view> going(stale.begin(), stale.end());
    std::erase_if(*old_edges, [&](const Row& row) {
      if (row.size() < 2 || !row[0].is_string() || !row[1].is_string()) return false;
      const bool flow = flow_edge(row[0].as_string(), row[1].as_string());
      return part == FileRows::FlowOnly ? !flow : flow && !going.contains(row[0].as_string());
    });
  }
  if (!step.next("write: changes worked out", "flow write: changes worked out")) return given_way();
  std::optional<std::vector<parser::CodeEdge>> owned = edges_of_own_nodes(file);
  std::vector<parser::CodeEdge> part_edges;
  if (part != FileRows::All)
    for (const parser::CodeEdge& edge : owned ? *owned : file.edges)
      if (flow_edge(edge.source, edge.target) == (part == FileRows::FlowOnly)) part_edges.push_back(edge);
  const std::vector<parser::CodeEdge>& edges = part != FileRows::All ? part_edges : owned ? *owned : file.edges;
  TouchedNames touched;
  const parser::Language language = parser::language_of_path(file.file_path);
  const bool c_family = language == parser::Language::C || language == parser::Language::Cpp;
  bool includes_changed = false;
  bool imports_changed = false;
  // The sources a C source includes (`#include "rt.c"`) see its headers:
  // those it included before and those it includes now are relinked, read
  // before the write takes the old include nodes away.
  std::set<std::string> included_sources;
  // A C file's include texts before and after, when they change: the
  // headers they name see what this one includes beside them (a source's,
  // the headers of its own folder).
  std::set<std::string> header_include_texts;
  {
    std::vector<EdgeEnds> ends_before, ends_after;
    for (const Row& row : *old_edges)
      if (row.size() >= 3 && row[0].is_string() && row[1].is_string() && row[2].is_string())
        ends_before.push_back({row[0].as_string(), row[1].as_string(), row[2].as_string()});
    for (const parser::CodeEdge& edge : edges)
      ends_after.push_back({edge.source, edge.target, parser::edge_relation_name(edge.relation)});
    touched = touched_names(before, after, ends_before, ends_after, /*includes_followed_apart=*/c_family);
    // A call through a type that inherits from one of this file's types
    // may have been linked to a method above it (`sut.timeout()` of a
    // reactor whose base's base defines `timeout`): when that type goes or
    // its bases change, those methods' names are relinked, or the call
    // keeps a link through a hierarchy that no longer holds.
    const std::set<std::string_view> reshaped = reshaped_types(before, after, ends_before, ends_after);
    // Above their bases before the change and after it: a base that comes
    // back brings its methods back to the calls through its heirs.
    std::set<std::string> bases;
    for (const Row& row : *old_edges)
      if (row.size() >= 4 && row[0].is_string() && row[2].is_string() && row[3].is_string() &&
          (row[2].as_string() == "EXTENDS" || row[2].as_string() == "IMPLEMENTS") &&
          reshaped.contains(row[0].as_string()))
        bases.insert(row[3].as_string());
    for (const parser::CodeEdge& edge : edges)
      if ((edge.relation == parser::EdgeRelation::Extends || edge.relation == parser::EdgeRelation::Implements) &&
          reshaped.contains(edge.source) && edge.target_name)
        bases.insert(*edge.target_name);
    auto above = method_names_above(bases);
    if (!above) return std::unexpected(above.error());
    touched.calls.merge(*above);

    for (const std::string& name : resigned) add_callee_names(touched.calls, name);
    includes_changed = c_family && includes_of(ends_before) != includes_of(ends_after);
    // An import that moves into a function or out of one changes what
    // the module's own names are (what its importers reach through it),
    // though the file imports the same modules.
    imports_changed = !c_family && (includes_of(ends_before) != includes_of(ends_after) ||
                                    scoped_imports_of(*old_edges) != scoped_imports_of(edges));
    if (includes_changed && language == parser::Language::C && !parser::is_c_header_path(file.file_path)) {
      std::set<std::string> ids;
      for (const auto* ends : {&ends_before, &ends_after})
        for (std::string_view id : includes_of(*ends)) ids.emplace(id);
      auto sources = sources_included_by(file.file_path, ids);
      if (!sources) return std::unexpected(sources.error());
      included_sources = std::move(*sources);
      // An include node is the project's, not the file's: a new one is
      // in the store only once this write is done.
      for (const parser::CodeNode* node : copies)
        if (node->node_type == "IMPORT")
          for (std::string& source : parser::c_included_sources(file.file_path, node->name))
            included_sources.insert(std::move(source));
    }
    if (includes_changed && language == parser::Language::C) {
      std::set<std::string> ids;
      for (const auto* ends : {&ends_before, &ends_after})
        for (std::string_view id : includes_of(*ends)) ids.emplace(id);
      auto texts = read_rows("?[id, name] := is_in(id, $ids), *code_node{id, name}", {{"ids", bound_texts(ids)}});
      if (!texts) return std::unexpected(texts.error());
      for (const Row& row : *texts)
        if (row.size() >= 2 && row[1].is_string()) header_include_texts.insert(row[1].as_string());
      for (const parser::CodeNode* node : copies)
        if (node->node_type == "IMPORT") header_include_texts.insert(node->name);
    }
  }
  // A C or C++ call is decided by the headers its file sees: a header whose
  // includes change, or which comes or goes, changes that for every file
  // that includes it, though no name changes. A source file's own includes
  // tell whether it is built against what a caller sees, so the callers of
  // its names are relinked too.
  const bool header_came_or_went =
      c_family && parser::is_c_header_path(file.file_path) && has_file_node(before) != has_file_node(after);
  if (includes_changed && !parser::is_c_header_path(file.file_path))
    for (const auto* nodes : {&before, &after})
      for (const NodeIdentity& node : *nodes)
        if (parser::is_call_target_type(node.node_type) || is_named_type(node.node_type, node.name))
          add_callee_names(touched.calls, node.name);
  for (std::string_view name : rebuilt) add_callee_names(touched.calls, name);
  if (!step.next("write: stale nodes removed", "flow write: stale nodes removed")) return given_way();
  if (!stale.empty()) {
    std::vector<Row> keys;
    for (const std::string& id : stale) keys.push_back({id});
    if (auto status = import_rows("-code_node", {"id"}, keys); !status) return status;
  }
  // A type whose bases went with its old edges is marked due: a run that
  // read those bases must not link it by them (its new bases, if any, mark
  // it again below).
  std::set<std::string> inheriting_before;
  for (const Row& row : *old_edges)
    if (row.size() >= 3 && row[0].is_string() && row[2].is_string() &&
        (row[2].as_string() == "EXTENDS" || row[2].as_string() == "IMPLEMENTS"))
      inheriting_before.insert(row[0].as_string());
  // Only the edges the new graph does not bring again are removed: the
  // others are written over in place, which leaves their entries in the
  // target index alone. Removing and writing them again would touch a page
  // of that index for nearly every edge of the file, each in another part
  // of a store of millions of edges: on a large tree, most of a one-file
  // write's time went into reading those pages from disk.
  if (!step.next("write: gone edges removed", "flow write: gone edges removed")) return given_way();
  std::vector<Row> gone_edges =
      links_left_to_the_resolver(edges_not_written_again(*old_edges, edges), edges, new_ids, all_ids);
  if (!gone_edges.empty())
    if (auto status = import_rows("-code_edge", {"source", "target", "relation"}, gone_edges); !status) return status;
  // The project-wide sink nodes these taint edges reached, looked at once
  // the file's new edges are in.
  std::set<std::string> sinks_left;
  for (const Row& row : gone_edges)
    if (row.size() >= 3 && row[1].is_string() && row[2].is_string() && row[2].as_string() == "TAINTS" &&
        row[1].as_string().starts_with("sink:"))
      sinks_left.insert(row[1].as_string());
  if (!step.next("write: links into stale nodes removed", "flow write: links into stale nodes removed"))
    return given_way();
  if (auto status = mark_due(LinkKind::Bases, inheriting_before); !status) return status;
  // An overload whose line moved (a line put above it, a checkout of the
  // file) comes back under a new id: the links other files' calls had into
  // its old node are carried to the new one by this write, rather than gone
  // until the idle relinking (seconds, on a checkout). Its callers are
  // still marked due below, so that the relinking confirms the overload.
  auto carried = part == FileRows::FlowOnly ? base::Result<std::vector<Row>>(std::vector<Row>{})
                                            : links_into_moved_overloads(stale, stored, last_of, all_ids);
  if (!carried) return std::unexpected(carried.error());
  if (auto status = remove_edges_into(stale); !status) return status;
  // From here on only rows are put, none removed: a write in slices may
  // commit between any two batches (every edge put leads between nodes put
  // or kept).
  std::size_t in_slice = stale.size() + gone_edges.size();
  // A slice ends at its rows or its time, whichever comes first: on a disk
  // others keep busy (20 ms a cold read) a slice of 256 moved blocks held
  // the writer for 1-2 s while the next edit waited. A batch that read
  // that long is cut down for the next ones, in proportion, and grows back
  // as batches go quickly again (one row at least, so the write goes on).
  using SliceClock = std::chrono::steady_clock;
  SliceClock::time_point slice_began = SliceClock::now();
  // (The first batch of each kind of row small: how slow its reads are is
  // not known yet. Carried over from the new nodes' quick puts, the moved
  // nodes' first batch of 256 read cold for 20 s.)
  constexpr std::size_t kFirstBatchRows = 8;
  // `write` of the rows whole without slices, else in batches of at most a
  // slice's rows, each in the slice under way while it has room and time
  // for it.
  auto in_batches = [&]<typename Row>(const std::vector<Row>& rows, auto&& write) -> base::Status {
    if (slices == nullptr) return write(rows);
    std::size_t batch_rows = std::clamp<std::size_t>(slices->rows, 1, kFirstBatchRows);
    std::size_t from = 0;
    do {
      const std::size_t to = std::min(rows.size(), from + batch_rows);
      if (in_slice > 0 && (in_slice + (to - from) > slices->rows || SliceClock::now() - slice_began >= slices->longest)) {
        if (auto committed = slices->commit(); !committed) return committed;
        in_slice = 0;
        slice_began = SliceClock::now();
      }
      in_slice += to - from;
      const SliceClock::time_point batch_began = SliceClock::now();
      auto status = from == 0 && to == rows.size()
                        ? write(rows)
                        : write(std::vector<Row>(rows.begin() + static_cast<std::ptrdiff_t>(from),
                                                 rows.begin() + static_cast<std::ptrdiff_t>(to)));
      if (!status) return status;
      const auto took = SliceClock::now() - batch_began;
      const auto aim = slices->longest / 2;
      if (to > from && took > aim)
        batch_rows = std::max<std::size_t>(
            1, static_cast<std::size_t>(static_cast<double>(to - from) * (std::chrono::duration<double>(aim) / took)));
      else if (took < aim / 4)
        batch_rows = std::min(slices->rows, batch_rows * 2);
      from = to;
    } while (from < rows.size());
    return {};
  };
  if (!step.next("write: new nodes put", "flow write: new nodes put")) return given_way();
  if (auto status = in_batches(changed, [&](const auto& batch) { return put_nodes(batch); }); !status) return status;
  if (!step.next("write: moved nodes updated", "flow write: moved nodes updated")) return given_way();
  if (auto status = in_batches(moved, [&](const auto& batch) { return update_node_places(batch); }); !status)
    return status;
  if (!carried->empty())
    if (auto status = import_rows("code_edge", edge_headers, *carried); !status) return status;
  if (!step.next("write: shared copies settled", "flow write: shared copies settled")) return given_way();
  // (The flow rows' write leaves the file's copies as the other left them.)
  if (part != FileRows::FlowOnly) {
    const FileCopies files[] = {{file.file_path, std::move(copies)}};
    if (auto status = settle_shared_nodes(files, /*replacing=*/true, std::move(shown_here)); !status) return status;
  }
  if (!step.next("write: edges put", "flow write: edges put")) return given_way();
  // The file's own nodes are this file's (just written): the edges' write
  // reads the files of the other ends only.
  std::unordered_map<std::string_view, std::string_view> own_files;
  for (const auto& [id, node] : last_of) own_files.emplace(id, node->file_path);
  const std::vector<parser::CodeEdge> changed_edges = edges_to_put(edges, *old_edges, own_files);
  // The sources whose recorded calls this write replaces. Blocks and
  // variables make no calls (their edges are flow edges, never a call's),
  // so a write of those alone has none to read back: on a large C file
  // that read looked up each of thousands of ids and found nothing.
  const std::set<std::string>* replaced_calls = part == FileRows::FlowOnly ? nullptr : &all_ids;
  if (slices == nullptr) {
    const std::vector<parser::CodeEdge>* lists[] = {&changed_edges};
    if (auto status = put_edge_lists(lists, std::move(own_files), replaced_calls); !status) return status;
  } else {
    // The edges that bring link records go in one batch: their records
    // take the place of all the sources' old ones at once.
    std::vector<parser::CodeEdge> linked, plain;
    for (const parser::CodeEdge& edge : changed_edges)
      (call_site_of(edge) || pending_inheritance_of(edge) ? linked : plain).push_back(edge);
    in_slice += linked.size();
    const std::vector<parser::CodeEdge>* lists[] = {&linked};
    if (auto status = put_edge_lists(lists, own_files, replaced_calls); !status) return status;
    auto put_batch = [&](const std::vector<parser::CodeEdge>& batch) {
      const std::vector<parser::CodeEdge>* batch_list[] = {&batch};
      return put_edge_lists(batch_list, own_files, nullptr);
    };
    if (auto status = in_batches(plain, put_batch); !status) return status;
  }
  if (!step.next("write: others marked due", "flow write: others marked due")) return given_way();
  std::optional<edit_trace::SpanScope> marking(std::in_place, "marks: sinks and includers");
  if (auto status = remove_unreached_sinks(sinks_left); !status) return status;
  if (includes_changed || header_came_or_went || aliases_changed)
    if (auto status = mark_includers_due(file.file_path, includes_changed || aliases_changed); !status) return status;
  if ((includes_changed || source_macros_changed) && language == parser::Language::C &&
      !parser::is_c_header_path(file.file_path))
    if (auto status = mark_source_includers_due(file.file_path); !status) return status;
  marking.emplace("marks: included headers");
  if (auto status = mark_included_headers_due(file.file_path, header_include_texts); !status) return status;
  marking.emplace("marks: callers in included sources");
  if (auto status = mark_callers_in_files_due(included_sources); !status) return status;
  // What those sources see changed with this file's includes: the calls
  // elsewhere that their definitions may win follow (the kernel's
  // scheduler is built as two sources that include the others).
  if (auto status = mark_sight_changed(included_sources); !status) return status;
  // What another file imports through this one (a re-export, `from m
  // import *`, a required module's members) follows this file's imports,
  // which name none of those names.
  // (So do calls through what its functions return, `logging.getLogger().info()`.)
  // (And a TypeScript module's `globalLog = makeLog()`. Go's calls through
  // what its functions return are routed through fields, marked below.)
  if (fields_changed && parser::call_rules(file_language).module_variables_stored &&
      file_language != parser::Language::Go)
    module_variables_changed = true;
  if (imports_changed || module_variables_changed)
    if (auto status = mark_importers_due(file.file_path); !status) return status;
  if (fields_changed)
    if (auto status = mark_field_users_due(); !status) return status;
  if (go_modules_moved)
    if (auto status = mark_go_callers_due(); !status) return status;
  // A Go tree of no go.mod at its root reads its module's path from its
  // files' imports (go_root_module_from_imports): one that moves may move
  // where every Go import path leads.
  if (imports_changed && !go_modules_moved && file_language == parser::Language::Go)
    if (auto status = mark_go_callers_due(/*only_without_root_module=*/true); !status) return status;
  if (csharp_usings_moved)
    if (auto status = mark_csharp_callers_due(); !status) return status;
  marking.emplace("marks: users of touched names");
  return mark_users_due(touched.calls, touched.types);
}

base::Result<std::vector<Row>> DatalogStore::links_into_moved_overloads(
    const std::vector<std::string>& stale, const std::map<std::string, Row>& stored,
    const std::map<std::string_view, const parser::CodeNode*>& parsed, const std::set<std::string>& own_ids) {
  // Paired by the id without its line and the signature, where exactly one
  // stale node and one parsed node share them; then, of what is left, by
  // the id without its line alone, where exactly one stale node and one
  // parsed node the store does not hold yet share it: the one overload of
  // a name whose line moved and whose parameters changed (a checkout back
  // to a commit where it had one more), whose callers' links went until
  // the relinking seconds later. Anything else (two overloads of one
  // signature, an overload that went, two that changed) is left to the
  // relinking.
  using Key = std::pair<std::string_view, std::string_view>;
  std::map<Key, std::vector<std::string_view>> going, coming;
  for (const std::string& id : stale)
    if (auto it = stored.find(id); it != stored.end())
      if (std::string_view stem = overload_stem(id); !stem.empty())
        going[{stem, it->second[kSignatureColumn].as_string()}].push_back(id);
  if (going.empty()) return std::vector<Row>{};
  // (A parsed node may be stored already: the first commit of a write
  // whose rest went apart put it.)
  for (const auto& [id, node] : parsed)
    if (std::string_view stem = overload_stem(id); !stem.empty())
      coming[{stem, node->signature ? std::string_view(*node->signature) : std::string_view()}].push_back(id);
  std::map<std::string, std::string> moved_to;
  std::set<Key> paired;
  for (const auto& [key, olds] : going)
    if (auto it = coming.find(key); olds.size() == 1 && it != coming.end() && it->second.size() == 1) {
      moved_to.emplace(olds.front(), it->second.front());
      paired.insert(key);
    }
  std::map<std::string_view, std::vector<std::string_view>> going_left, coming_left;
  for (const auto& [key, olds] : going)
    if (!paired.contains(key)) going_left[key.first].insert(going_left[key.first].end(), olds.begin(), olds.end());
  for (const auto& [key, news] : coming)
    if (!paired.contains(key) && going_left.contains(key.first))
      for (std::string_view id : news)
        if (!stored.contains(std::string(id))) coming_left[key.first].push_back(id);
  for (const auto& [stem, olds] : going_left)
    if (auto it = coming_left.find(stem); olds.size() == 1 && it != coming_left.end() && it->second.size() == 1)
      moved_to.emplace(olds.front(), it->second.front());
  if (moved_to.empty()) return std::vector<Row>{};
  std::set<std::string> olds;
  for (const auto& [old, now] : moved_to) olds.insert(old);
  auto rows = read_rows(link_rows_script("target"), {{"ids", bound_texts(olds)}});
  if (!rows) return std::unexpected(rows.error());
  // The file's own calls come with its new edges.
  std::erase_if(*rows, [&](const Row& row) {
    return row.size() != edge_headers.size() || !row[0].is_string() || !row[1].is_string() ||
           own_ids.contains(row[0].as_string());
  });
  for (Row& row : *rows) row[1] = Value(moved_to.at(row[1].as_string()));
  return std::move(*rows);
}

base::Status DatalogStore::delete_edges_from(const std::vector<std::string>& ids) {
  if (ids.empty()) return {};
  auto rows = read_rows("?[source, target, relation] := *code_edge{source, target, relation}, is_in(source, $ids)",
                        {{"ids", bound_texts(ids)}});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return {};
  return import_rows("-code_edge", {"source", "target", "relation"}, *rows);
}

base::Status DatalogStore::mark_go_callers_due(bool only_without_root_module) {
  auto paths = file_paths();
  if (!paths) return std::unexpected(paths.error());
  std::set<std::string> go_files;
  for (std::string& path : *paths) {
    if (only_without_root_module && path == "./go.mod") return {};
    if (path.ends_with(".go")) go_files.insert(std::move(path));
  }
  return mark_callers_in_files_due(go_files);
}

base::Status DatalogStore::mark_csharp_callers_due() {
  auto paths = file_paths();
  if (!paths) return std::unexpected(paths.error());
  std::set<std::string> csharp_files;
  for (std::string& path : *paths)
    if (path.ends_with(".cs")) csharp_files.insert(std::move(path));
  if (auto status = mark_callers_in_files_due(csharp_files); !status) return status;
  // (A base list reads what the build opens as the calls do.)
  return mark_heirs_in_files_due(csharp_files);
}

base::Status DatalogStore::delete_file(std::string_view file_path) {
  // Removing a file is replacing its graph by an empty one: its nodes and
  // edges go, with the edges into its nodes, its records and copies, and
  // whatever called or inherited from its names elsewhere is relinked.
  graph::FileGraph none;
  none.file_path = std::string(file_path);
  return replace_file_graph(none);
}

base::Status DatalogStore::sweep_orphan_edges() {
  (void)execute(orphan_sweep_script);
  return {};
}

// The tables' row counts: every server start asks, and a Datalog count
// reads every key of ten million nodes on a large project.
base::Result<GraphCounts> DatalogStore::counts() {
  auto nodes = row_count("code_node", "?[count(id)] := *code_node{id}");
  if (!nodes) return std::unexpected(nodes.error());
  auto edges = row_count("code_edge", "?[count(source)] := *code_edge{source, target, relation}");
  if (!edges) return std::unexpected(edges.error());
  return GraphCounts{*nodes, *edges};
}

base::Status DatalogStore::keep_counts() {
  datalog::Database* database = engine_->database();
  if (database == nullptr || database->in_memory()) return {};
  bool kept = true;
  for (const std::string relation : {"code_node", "code_edge"}) {
    auto loading = database->any_secondary_index_missing(relation);
    if (!loading) return std::unexpected(loading.error());
    if (*loading) return {};
    auto counted = database->row_count_kept(relation);
    if (!counted) return std::unexpected(counted.error());
    kept = kept && *counted;
  }
  // The indexes for case and the includes counter too, which a store the
  // watcher indexed without a bulk load lacks (looked for on a reader
  // first: once there, this costs a look at the schema).
  if (auto built = database->ensure_qualified_name_indexes(); !built) return built;
  if (kept) return {};
  return database->keep_row_counts({"code_node", "code_edge"});
}

base::Result<bool> DatalogStore::has_nodes() {
  return has_rows("code_node", "?[id] := *code_node{id} :limit 1");
}

base::Result<std::vector<std::string>> DatalogStore::file_paths() {
  // A memory note's node names its namespace ("memory:<name>") where a code
  // node names its file: listed as a file, it read as one deleted from disk,
  // and the watcher's first pass removed every note's node and links.
  auto rows = read_rows("?[file_path] := *code_node{id, file_path, node_type}, node_type != 'MEMORY'");
  if (!rows) return std::unexpected(rows.error());
  std::vector<std::string> paths;
  // A node without a path lies in no file (the cross-file taint pass's
  // project-wide sinks): the empty path is no stored file, which a caller
  // comparing with the disk would take for a deleted one.
  for (Row& row : *rows)
    if (!row.empty())
      if (auto path = value_as_string(std::move(row[0])); path && !path->empty()) paths.push_back(std::move(*path));
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

base::Result<std::optional<std::string>> DatalogStore::file_of_node(std::string_view id) {
  auto rows = read_rows("?[file_path] := *code_node{id: $id, file_path}", {{"id", Value(std::string(id))}});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty() || rows->front().empty()) return std::nullopt;
  return value_as_string(std::move(rows->front()[0])).value_or("");
}

base::Result<bool> DatalogStore::file_holds_node(std::string_view file_path, std::string_view id) {
  // (A range of one id rather than an equality: with the path's equality
  // it is read through the index on paths, not the table's key.)
  auto rows = read_rows("?[id] := *code_node{id, file_path}, file_path = $file, id >= $id, id <= $id",
                        {{"file", Value(std::string(file_path))}, {"id", Value(std::string(id))}});
  if (!rows) return std::unexpected(rows.error());
  return !rows->empty();
}

namespace {

// all_nodes' script, with a further condition after the node atom.
std::string node_rows_script(std::string_view condition) {
  return fmt::format(
      "?[id, name, node_type, file_path, start_line, end_line] := *code_node{{id, name, node_type, file_path, "
      "start_line, end_line}}{}{}",
      condition.empty() ? "" : ", ", condition);
}

}  // namespace

base::Result<std::vector<NodeEntry>> DatalogStore::all_nodes() { return nodes_where("", {}); }

base::Result<std::vector<NodeEntry>> DatalogStore::nodes_of_files(const std::vector<std::string>& file_paths) {
  if (file_paths.empty()) return std::vector<NodeEntry>{};
  datalog::List values(file_paths.begin(), file_paths.end());
  return nodes_where("is_in(file_path, $values)", {{"values", Value(std::move(values))}});
}

base::Result<std::vector<NodeEntry>> DatalogStore::nodes_named_or_with_ids(const std::vector<std::string>& names,
                                                                          const std::vector<std::string>& ids) {
  std::vector<NodeEntry> nodes;
  for (auto [values, column] : {std::pair{&names, "name"}, std::pair{&ids, "id"}}) {
    if (values->empty()) continue;
    auto rows = read_in_pieces<NodeEntry>(*values, reads_side_by_side(), [&](std::span<const std::string> piece) {
      return nodes_where(fmt::format("is_in({}, $values)", column),
                         {{"values", Value(datalog::List(piece.begin(), piece.end()))}});
    });
    if (!rows) return std::unexpected(rows.error());
    nodes.insert(nodes.end(), std::make_move_iterator(rows->begin()), std::make_move_iterator(rows->end()));
  }
  // In id order, as all_nodes gives them; a node both reads found once.
  std::ranges::sort(nodes, {}, &NodeEntry::id);
  nodes.erase(std::unique(nodes.begin(), nodes.end(),
                          [](const NodeEntry& a, const NodeEntry& b) { return a.id == b.id; }),
              nodes.end());
  return nodes;
}

base::Result<std::map<std::string, std::string>> DatalogStore::stored_field_types(
    const std::vector<std::string>& class_ids) {
  std::map<std::string, std::string> found;
  if (class_ids.empty()) return found;
  auto rows = read_rows("?[id, return_type] := is_in(id, $ids), *code_node{id, node_type, return_type}, "
                        "return_type != '', is_in(node_type, ['CLASS', 'INTERFACE', 'TYPE'])",
                        {{"ids", Value(datalog::List(class_ids.begin(), class_ids.end()))}});
  if (!rows) return std::unexpected(rows.error());
  for (const datalog::Row& row : *rows)
    if (row.size() >= 2 && row[0].is_string() && row[1].is_string())
      found.emplace(row[0].as_string(), row[1].as_string());
  return found;
}

base::Result<std::vector<NodeEntry>> DatalogStore::nodes_qualifying(std::string_view name) {
  datalog::List ids;
  auto indexed = ids_qualifying(name);
  if (!indexed) return std::unexpected(indexed.error());
  if (*indexed) {
    for (std::string& id : **indexed) ids.emplace_back(std::move(id));
  } else {
    // A store made before the index on qualified names: the ids from the
    // index on names alone (it holds the key), a pass over every name,
    // where the rows themselves would be every column of every node.
    auto rows = read_rows("?[id] := *code_node{id, name}, ends_with(name, $suffix)",
                          {{"suffix", Value(fmt::format("::{}", name))}});
    if (!rows) return std::unexpected(rows.error());
    for (const Row& row : *rows)
      if (!row.empty() && row[0].is_string()) ids.push_back(row[0]);
  }
  if (ids.empty()) return std::vector<NodeEntry>{};
  return nodes_where("is_in(id, $ids)", {{"ids", Value(std::move(ids))}});
}

base::Result<std::vector<NodeEntry>> DatalogStore::nodes_named_from(std::string_view prefix, std::uint64_t limit) {
  if (prefix.empty() || limit == 0) return std::vector<NodeEntry>{};
  return nodes_where("starts_with(name, $prefix)", {{"prefix", Value(std::string(prefix))}}, limit);
}

base::Result<std::vector<NodeEntry>> DatalogStore::first_nodes_of_type(std::string_view node_type,
                                                                      std::uint64_t limit) {
  if (limit == 0) return std::vector<NodeEntry>{};
  return nodes_where("node_type == $type", {{"type", Value(std::string(node_type))}}, limit);
}

base::Result<std::vector<NodeEntry>> DatalogStore::nodes_where(std::string_view condition,
                                                              const datalog::Params& params,
                                                              std::optional<std::uint64_t> limit) {
  std::string script = node_rows_script(condition);
  if (limit) script += fmt::format("\n:limit {}", *limit);
  auto rows = read_rows(script, params);
  if (!rows) return std::unexpected(rows.error());
  // Each row's texts moved into its node and the row let go of: the rows
  // and a copy of each as a node stood side by side (the node list's patch
  // after every write of an edit burst reads the written files' nodes).
  std::vector<NodeEntry> nodes;
  nodes.reserve(rows->size());
  for (Row& row : *rows) {
    if (auto node = node_entry_at(std::move(row), 0)) nodes.push_back(std::move(*node));
    row = Row();
  }
  return nodes;
}

base::Result<std::vector<EdgeEntry>> DatalogStore::all_edges() {
  auto rows = read_rows("?[source, target, relation, call_line] := *code_edge{source, target, relation, call_line}");
  if (!rows) return std::unexpected(rows.error());
  std::vector<EdgeEntry> edges;
  for (Row& row : *rows) {
    if (row.size() < 4 || !row[0].is_string() || !row[1].is_string() || !row[2].is_string()) continue;
    edges.push_back({row[0].as_string(), row[1].as_string(), row[2].as_string(), value_as_i64(row[3]).value_or(0)});
  }
  return edges;
}

namespace {

// A cell as the dumps read it: value_as_i64 of the value a Datalog read
// gives (an Int column holds integers; anything else takes the slow way).
std::optional<std::int64_t> scanned_integer(const datalog::ScannedCell& cell) {
  if (cell.text) return value_as_i64(datalog::Value(std::string(*cell.text)));
  if (cell.value.is_int()) return cell.value.as_int();
  return value_as_i64(cell.value);
}


// A scanned code_node row as scan_all_nodes hands it out: four texts and
// two numbers; a row with a cell of another kind is left out.
const std::vector<std::string> kNodeScanColumns = {"id", "name", "node_type", "file_path", "start_line", "end_line"};
void visit_node_cells(datalog::Database::ScannedCells cells, const std::function<void(const NodeEntryView&)>& visit) {
  if (!cells[0].text || !cells[1].text || !cells[2].text || !cells[3].text) return;
  auto start = scanned_integer(cells[4]);
  auto end = scanned_integer(cells[5]);
  if (!start || !end) return;
  visit({*cells[0].text, *cells[1].text, *cells[2].text, *cells[3].text, *start, *end});
}

const std::vector<std::string> kEdgeScanColumns = {"source", "target", "relation", "call_line"};
void visit_edge_cells(datalog::Database::ScannedCells cells, const std::function<void(const EdgeEntryView&)>& visit) {
  if (!cells[0].text || !cells[1].text || !cells[2].text) return;
  visit({*cells[0].text, *cells[1].text, *cells[2].text, scanned_integer(cells[3]).value_or(0)});
}

}  // namespace

base::Status DatalogStore::scan_all_nodes(const std::function<void(const NodeEntryView&)>& visit) {
  return scan_cells("code_node", kNodeScanColumns,
                    [&](datalog::Database::ScannedCells cells) { visit_node_cells(cells, visit); });
}

base::Status DatalogStore::scan_all_edges(const std::function<void(const EdgeEntryView&)>& visit) {
  return scan_cells("code_edge", kEdgeScanColumns,
                    [&](datalog::Database::ScannedCells cells) { visit_edge_cells(cells, visit); });
}

base::Result<std::vector<std::size_t>> DatalogStore::scan_nodes_in_pieces(
    std::size_t threads, const std::function<std::function<void(const NodeEntryView&)>(std::size_t)>& begin_piece,
    std::int64_t* stored_rows) {
  return scan_cells_in_pieces(
      "code_node", kNodeScanColumns, threads,
      [&](std::size_t piece) {
        return [visit = begin_piece(piece)](datalog::Database::ScannedCells cells) { visit_node_cells(cells, visit); };
      },
      stored_rows);
}

base::Result<std::vector<std::size_t>> DatalogStore::scan_edges_in_pieces(
    std::size_t threads, const std::function<std::function<void(const EdgeEntryView&)>(std::size_t)>& begin_piece,
    std::int64_t* stored_rows) {
  return scan_cells_in_pieces(
      "code_edge", kEdgeScanColumns, threads,
      [&](std::size_t piece) {
        return [visit = begin_piece(piece)](datalog::Database::ScannedCells cells) { visit_edge_cells(cells, visit); };
      },
      stored_rows);
}

base::Status DatalogStore::scan_call_edges(const std::function<void(const CallEdgeView&)>& visit) {
  // The key is (source, target, relation): the CALLS rows in key order are
  // call_edges' rows in its order.
  return scan_cells("code_edge", {"source", "target", "relation", "call_line", "later_lines"},
                    [&](datalog::Database::ScannedCells cells) {
                      if (!cells[2].text || *cells[2].text != "CALLS") return;
                      if (!cells[0].text || !cells[1].text) return;
                      visit({*cells[0].text, *cells[1].text, scanned_integer(cells[3]).value_or(0),
                             cells[4].text.value_or(std::string_view())});
                    });
}

base::Status DatalogStore::put_memory_node(std::string_view id, std::string_view text, std::string_view project,
                                           std::string_view created_at) {
  std::string node_id = fmt::format("memory:{}", id);
  auto written = execute(fmt::format(
      "{{?[id, name, node_type, file_path, start_line, end_line, start_col, end_col, signature, return_type, "
      "framework_role] <- [[\"{}\", \"{}\", \"MEMORY\", \"{}\", 0, 0, 0, 0, \"{}\", \"\", \"\"]] :put code_node {{id "
      "=> name, node_type, file_path, start_line, end_line, start_col, end_col, signature, return_type, "
      "framework_role}}}}",
      quote_string(node_id), quote_string(id), quote_string(fmt::format("memory:{}", project)),
      quote_string(text_value(text))));
  if (!written) return std::unexpected(written.error());
  auto stamped = execute(fmt::format(
      "{{?[id, framework_role] <- [[\"{}\", \"{}\"]] :update code_node {{id => framework_role}}}}",
      quote_string(node_id), quote_string(created_at)));
  if (!stamped) return std::unexpected(stamped.error());
  return {};
}

base::Result<bool> DatalogStore::has_memory_nodes(std::string_view project) {
  auto rows = read_rows(fmt::format("?[id] := *code_node{{id, node_type: \"MEMORY\", file_path: \"{}\"}} :limit 1",
                                    quote_string(fmt::format("memory:{}", project))));
  if (!rows) return std::unexpected(rows.error());
  return !rows->empty();
}

base::Status DatalogStore::link_memory(std::string_view memory_id, std::string_view target_id,
                                       std::string_view relation, std::string_view target_name) {
  std::string source = memory_id.size() > 6 && memory_id.starts_with("memory:") ? std::string(memory_id)
                                                                                : fmt::format("memory:{}", memory_id);
  auto linked = execute(fmt::format(
      "{{?[source, target, relation, target_name, call_line] <- [[\"{}\", \"{}\", \"{}\", \"{}\", 0]] :put code_edge "
      "{{source, target, relation => target_name, call_line}}}}",
      quote_string(source), quote_string(target_id), quote_string(relation), quote_string(target_name)));
  if (!linked) return std::unexpected(linked.error());
  return {};
}

}  // namespace datalog_store
