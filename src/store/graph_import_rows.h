// A file graph's rows made ready for the code graph's bulk import: the
// import cells of its nodes and edges, the calls it records for the
// cross-file resolver and what the writer needs to tell which stored calls
// cross files. Everything
// here needs only the graph, not the store, so another thread makes it
// ahead (the index pool's receiving thread) and the store's one writer only
// looks up the calls' far ends and hands the cells to one statement per
// relation.
//
// The cells borrow texts from the graph's node and edge lists (their
// elements stay where they are when the graph is moved, so the graph may
// travel with its rows) and from the rows' own storage; the graph must not
// change while its rows are in use. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datalog/value.h"
#include "parse/code_records.h"
#include "parse/file_graph.h"
#include "store/graph_rows.h"

namespace datalog_store {

// The columns of a code_node and of a code_edge import, in cell order.
const std::vector<std::string>& node_import_headers();
const std::vector<std::string>& edge_import_headers();
// The script that reads the whole rows (the columns edge_import_headers
// names) of the CALLS and USES_TYPE links whose `end` ("source" or
// "target") is one of the ids bound as $ids.
std::string link_rows_script(std::string_view end);
inline constexpr std::size_t kNodeCells = 11;
inline constexpr std::size_t kEdgeCells = 9;
// Cell positions inside a node's and an edge's cells.
inline constexpr std::size_t kNodeIdCell = 0, kNodeFileCell = 3;
inline constexpr std::size_t kEdgeSourceCell = 0, kEdgeTargetCell = 1, kEdgeTierCell = 5;

// A placeholder call ("call_..." target): kept for the call resolver, never stored.
bool is_placeholder_call(const parser::CodeEdge& edge);
// The pending link an edge gives the resolvers, if any.
std::optional<PendingCall> pending_call_of(const parser::CodeEdge& edge);
std::optional<PendingInheritance> pending_inheritance_of(const parser::CodeEdge& edge);

// A placeholder call as the store records it (a code_call_site row): the
// callee as the file wrote it, so that a later resolution has all the
// call said, and the short callee folded, for finding the calls of a name.
struct CallSiteRow {
  std::string source;
  std::string callee;
  std::string name;
  std::int64_t call_line = 0;
  std::string super_base;
  std::string evidence;  // PendingCall::evidence
  std::vector<std::uint64_t> later_lines;  // PendingCall::later_lines
};
const std::vector<std::string>& call_site_headers();
// The key of a recorded call: its caller, its callee as written and all it
// says of the target, so that each call that may go elsewhere keeps a row.
const std::vector<std::string>& call_site_keys();
// The row of a call the resolvers take (see pending_call_of), if any.
std::optional<CallSiteRow> call_site_of(const parser::CodeEdge& edge);
// The call a recorded row gives the resolver: pending_call_of of its edge.
PendingCall pending_call_of(const CallSiteRow& row);
// The rows of a list, one per key (call_site_keys), with the earliest line
// and every later line of the key's rows.
std::vector<CallSiteRow> unique_call_sites(std::vector<CallSiteRow> rows);

// The graph's edges from the nodes it holds, when some edge starts at an
// id the graph holds no node of (it would point from nothing once
// stored); none when every edge starts at one of its nodes.
std::optional<std::vector<parser::CodeEdge>> edges_of_own_nodes(const graph::FileGraph& graph);

// The hash the writer's lookups of node ids use.
std::uint64_t node_id_hash(std::string_view id);

// The cells of a bulk import, borrowing every text from the graphs being
// written. Only a text that text_value would change (one with a control
// character, rare) is copied, into storage that keeps its place.
class ImportCells {
 public:
  void reserve(std::size_t count) { cells_.reserve(count); }
  // A text stored as it is.
  void raw(std::string_view text) { cells_.push_back(datalog::CellRef::of_text(text)); }
  // A text stored as text_value gives it.
  void cleaned(std::string_view text);
  void line(std::uint64_t value) { cells_.push_back(datalog::CellRef::of_int(static_cast<std::int64_t>(value))); }
  void real(double value) { cells_.push_back(datalog::CellRef::of_float(value)); }

  // The cells of node_import_headers for one node.
  void node(const parser::CodeNode& node);
  // The cells of edge_import_headers for one stored edge.
  void edge(const parser::CodeEdge& edge, bool crosses_files);

  std::vector<datalog::CellRef>& cells() { return cells_; }
  const std::vector<datalog::CellRef>& cells() const { return cells_; }
  bool empty() const { return cells_.empty(); }

 private:
  std::vector<datalog::CellRef> cells_;
  std::deque<std::string> cleaned_;
};

// Whether a stored edge's provenance depends on whether its ends lie in
// different files (it does for calls).
bool provenance_depends_on_files(parser::EdgeRelation relation);
// The provenance cells (tier, confidence, extractor) a stored edge of the
// relation gets, by whether its ends lie in different files.
void set_provenance_cells(std::span<datalog::CellRef> tier_and_after, parser::EdgeRelation relation,
                          bool crosses_files);

// One file graph's import, made before the write.
struct PreparedGraph {
  // A stored edge whose provenance depends on whether its ends lie in
  // different files (a call), which only the writer can settle.
  struct Crossing {
    std::size_t row = 0;  // edge row among the edge cells
    parser::EdgeRelation relation = parser::EdgeRelation::Calls;
    std::uint64_t source_hash = 0, target_hash = 0;
  };

  PreparedGraph() = default;
  PreparedGraph(const PreparedGraph&) = delete;
  PreparedGraph& operator=(const PreparedGraph&) = delete;

  // Cells of every node, in node order.
  ImportCells nodes;
  // node_id_hash of every node's id, in node order.
  std::vector<std::uint64_t> node_hashes;
  // Cells of every edge but the placeholder calls, in edge order; the
  // provenance cells of the `crossings` are those of ends in one file.
  ImportCells edges;
  std::vector<Crossing> crossings;
  // The calls to record, one per (source, callee).
  std::vector<CallSiteRow> call_sites;
  std::size_t node_count() const { return node_hashes.size(); }
};

// A file graph with its prepared import, as the writer hands them over.
struct PreparedFile {
  const graph::FileGraph* graph = nullptr;
  PreparedGraph* rows = nullptr;
};

std::unique_ptr<PreparedGraph> prepare_graph_import(const graph::FileGraph& graph);

}  // namespace datalog_store
