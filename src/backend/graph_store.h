// GraphStore: the operations every graph store behind `Backend` offers, one
// virtual method per graph write or query, and the records they answer with.
//
// Two implementations exist: the embedded Datalog store of the project
// (EmbeddedGraphStore) and the graph service reached over the Redis
// protocol. Both return the same record shapes; where the stores differ
// (row limits, what a failure does, a few values) the implementation's own
// header says so.
//
// Records are the embedded store's row types: one set of plain values for
// both stores. Field names that differ from the ones callers may expect are
// noted beside the aliases.
//
// Thread safety: every method may be called from several threads at once;
// implementations synchronise whatever state they keep. Calls block the
// calling thread until the store has answered.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "parse/code_records.h"
#include "parse/file_graph.h"
#include "store/graph_import_rows.h"
#include "store/graph_rows.h"
#include "store/side_rows.h"
#include "store/smelt_triple.h"

namespace datalog_store {
class DatalogStore;
}

namespace backend {

using CodeNode = parser::CodeNode;
using CodeEdge = parser::CodeEdge;
using FileGraph = graph::FileGraph;

// (id, name, node_type, file_path, start_line, end_line)
using NodeRow = datalog_store::NodeEntry;
// (source, target, relation, call_line)
using EdgeRow = datalog_store::EdgeEntry;
// (source, target, call_line) of one CALLS edge
using CallEdgeRow = datalog_store::CallEdge;
// (edges, callers, unlisted)
using ListedCallers = datalog_store::ListedCallers;
// The same three rows as views, valid during the visit they are handed to.
using NodeView = datalog_store::NodeEntryView;
using EdgeView = datalog_store::EdgeEntryView;
using CallEdgeView = datalog_store::CallEdgeView;
// (nodes, edges)
using GraphCounts = datalog_store::GraphCounts;
// (name, file_path, start_line: the caller's start line, call_line)
using CallSite = datalog_store::CallSite;
using UnlinkedCall = datalog_store::UnlinkedCall;
using UnlinkedCalls = datalog_store::UnlinkedCalls;
using RecordedCalls = datalog_store::RecordedCalls;
using CallersBeingLinked = datalog_store::CallersBeingLinked;
using DueCallers = datalog_store::DueCallers;
using KnownCaller = datalog_store::KnownCaller;
using ReferenceSite = datalog_store::ReferenceSite;
// One affected symbol: `node_type` is its label, `risk` its severity
// ("HIGH", "MEDIUM" or "LOW").
using ImpactEntry = datalog_store::ImpactEntry;
// The answer of an impact query: `name` is the target as asked, `node_type`
// its label; entries highest score first.
using ImpactResult = datalog_store::ImpactAnalysis;
using SmeltTriple = store::SmeltTriple;
using InsightRecord = datalog_store::InsightRecord;
// (tier1, tier2, links): `links` counts link rows on the embedded store and
// linked insights on the graph service.
using InsightStats = datalog_store::InsightStats;
using KnowledgeRecord = datalog_store::KnowledgeRecord;
using BiographyRecord = datalog_store::BiographyRecord;
// (id, name, file_path, start_line, end_line) of a FUNCTION or METHOD
using FunctionRow = datalog_store::FunctionEntry;
// (id, name, node_type, file_path, signature)
using SymbolRow = datalog_store::SymbolEntry;
// (name, node_type, file_path, start_line, signature)
using SymbolMeta = datalog_store::SymbolMeta;
// (symbol_id, vector)
using EmbeddingRow = datalog_store::SymbolVector;

class GraphStore {
 public:
  virtual ~GraphStore() = default;

  // True for the graph service, false for the embedded store.
  virtual bool is_graph_service() const = 0;
  // The embedded store behind this one, for passes that only work there;
  // nullptr for every other store.
  virtual datalog_store::DatalogStore* embedded_store() { return nullptr; }
  // A text that changes whenever the code graph's nodes or edges may have
  // changed, the same in every process that reads the store; none where
  // the store keeps no such text (the graph service).
  virtual base::Result<std::optional<std::string>> graph_stamp() { return std::nullopt; }
  // The file holding the graph; none for the graph service or a store in memory.
  virtual std::optional<std::filesystem::path> graph_file() { return std::nullopt; }

  // ---- File graph writes ----
  // Removes the file's old graph, then writes the given nodes and edges.
  virtual base::Status replace_file_graph(const FileGraph& file) = 0;
  // Writes the nodes, then the edges, removing nothing.
  virtual base::Status put_graph(const FileGraph& file) = 0;
  // put_graph of the files' graphs as one graph (files added together, none
  // replacing another), their rows prepared beforehand. A store that cannot
  // take the prepared rows writes the graphs joined into one.
  virtual base::Status put_prepared_graphs(std::span<const datalog_store::PreparedFile> files);
  // Removes every node of the file and the edges that lose their source.
  virtual base::Status delete_file(std::string_view file_path) = 0;

  // ---- Dumps, counts and file paths ----
  virtual base::Result<std::vector<NodeRow>> all_nodes() = 0;
  virtual base::Result<std::vector<EdgeRow>> all_edges() = 0;
  virtual base::Result<std::vector<CallEdgeRow>> call_edges() = 0;
  virtual base::Result<GraphCounts> counts() = 0;
  // Whether any node is stored; by default from counts.
  virtual base::Result<bool> has_nodes();
  // The rows of the three dumps above, in their order, one visit each,
  // for readers that keep their own copy of the graph: by default read
  // from the dump; the embedded store streams them from its tables.
  virtual base::Status scan_all_nodes(const std::function<void(const NodeView&)>& visit);
  virtual base::Status scan_all_edges(const std::function<void(const EdgeView&)>& visit);
  virtual base::Status scan_call_edges(const std::function<void(const CallEdgeView&)>& visit);
  // scan_all_nodes' and scan_all_edges' rows cut into pieces scanned side
  // by side on up to `threads` threads: `begin_piece(n)` gives, on the
  // thread that scans piece n, the visitor of that piece's rows; the result
  // lists the piece numbers in dump order. `stored_rows`, when given, gets
  // the number of rows stepped through, the ones left out for a cell of
  // another kind included: the stored count of the same snapshot, which
  // spares a reader needing both another pass over the store. By default
  // one piece, scanned here; the embedded store cuts its tables by key.
  using NodePieces = std::function<std::function<void(const NodeView&)>(std::size_t)>;
  using EdgePieces = std::function<std::function<void(const EdgeView&)>(std::size_t)>;
  virtual base::Result<std::vector<std::size_t>> scan_nodes_in_pieces(std::size_t threads,
                                                                      const NodePieces& begin_piece,
                                                                      std::int64_t* stored_rows);
  virtual base::Result<std::vector<std::size_t>> scan_edges_in_pieces(std::size_t threads,
                                                                      const EdgePieces& begin_piece,
                                                                      std::int64_t* stored_rows);
  virtual base::Result<std::vector<std::string>> file_paths() = 0;
  // The stored file of the node bearing this id; none when no node does.
  // By default read from all_nodes.
  virtual base::Result<std::optional<std::string>> file_of_node(std::string_view id);
  // all_nodes' rows, in its order, of the nodes stored under one of the
  // file paths; and call_edges' rows, in its order, going out of one of
  // `sources` or into one of `targets`. For readers that keep a copy of
  // the graph and read back only what was written since; by default from
  // the dumps.
  virtual base::Result<std::vector<NodeRow>> nodes_of_files(const std::vector<std::string>& file_paths);
  virtual base::Result<std::vector<CallEdgeRow>> call_edges_touching(const std::vector<std::string>& sources,
                                                                     const std::vector<std::string>& targets);
  // The sources of the CALLS edges into one of `targets`, each once, in
  // order: what call_edges_touching's edges into them start from, without
  // their call lines.
  virtual base::Result<std::vector<std::string>> call_sources_into(const std::vector<std::string>& targets);
  // The same for edges of every relation; and all_edges' rows, in its
  // order, going out of one of `sources`. For readers that keep a copy of
  // every edge and read back only what was written since; by default from
  // the dump.
  virtual base::Result<std::vector<std::string>> edge_sources_into(const std::vector<std::string>& targets);
  virtual base::Result<std::vector<EdgeRow>> edges_out_of(const std::vector<std::string>& sources);
  // The CALLS edges into those of `targets` whose callers the store keeps
  // a copy of beside its edges, with the callers' nodes as all_nodes has
  // them, and the targets it does not list; none where the store keeps no
  // such copy (by default).
  virtual base::Result<std::optional<ListedCallers>> listed_callers(const std::vector<std::string>& targets);
  // The CALLS edges into `targets` (ids with their nodes' files), as
  // call_edges_touching gives them, read by file while a load into an
  // empty graph has no index on targets and no link across files yet; none
  // otherwise (by default): then call_edges_touching reads them.
  virtual base::Result<std::optional<std::vector<CallEdgeRow>>> calls_into_unlinked_load(
      const std::vector<std::pair<std::string, std::string>>& targets);
  // all_nodes' rows, in its order, of the nodes named one of `names` or
  // bearing one of `ids`; and whether a CALLS edge ends at a "call_"
  // placeholder. For readers answering one name before they hold a copy
  // of every node; by default from the dumps.
  virtual base::Result<std::vector<NodeRow>> nodes_named_or_with_ids(const std::vector<std::string>& names,
                                                                     const std::vector<std::string>& ids);
  virtual base::Result<bool> has_call_placeholders();
  // all_nodes' rows, in its order, of the nodes whose name ends with "::"
  // and `name`; by default from the dump.
  virtual base::Result<std::vector<NodeRow>> nodes_qualifying(std::string_view name);
  // At most `limit` nodes whose name begins with `prefix`, read through an
  // index on names; by default none can be (a dump would read every node).
  virtual base::Result<std::vector<NodeRow>> nodes_named_from(std::string_view prefix, std::uint64_t limit);
  // The first `limit` of all_nodes' rows, in its order, whose node type is
  // `node_type`; by default from a scan of every node.
  virtual base::Result<std::vector<NodeRow>> first_nodes_of_type(std::string_view node_type, std::uint64_t limit);
  // The fields' types the class-like nodes of `class_ids` keep (each one's
  // text of parser::encode_field_types), by id; none when this store
  // cannot say (the graph service), which callers read as unknown.
  virtual base::Result<std::optional<std::map<std::string, std::string>>> stored_field_types(
      const std::vector<std::string>& class_ids) {
    (void)class_ids;
    return std::nullopt;
  }

  // ---- Call relations, references and impact (names match exactly) ----
  virtual base::Result<std::vector<std::string>> callees_of(std::string_view name) = 0;
  virtual base::Result<std::vector<std::string>> callers_of(std::string_view name) = 0;
  virtual base::Result<std::vector<CallSite>> callers_with_sites(std::string_view name) = 0;
  // The calls recorded under `name` that no link reached (at most `limit`
  // read; see DatalogStore::unlinked_calls_named). A store that keeps no
  // record of them answers none.
  virtual base::Result<UnlinkedCalls> unlinked_calls_named(std::string_view name, std::size_t limit,
                                                           RecordedCalls kept) {
    (void)name;
    (void)limit;
    (void)kept;
    return UnlinkedCalls{};
  }
  // The callers of `name` whose links are still being made again (see
  // DatalogStore::callers_being_linked). A store that keeps no record of
  // them answers none.
  virtual base::Result<CallersBeingLinked> callers_being_linked(std::string_view name) {
    (void)name;
    return CallersBeingLinked{};
  }
  // The same in two steps (see DatalogStore::due_callers_named).
  virtual base::Result<DueCallers> due_callers_named(std::string_view name) {
    (void)name;
    return DueCallers{};
  }
  virtual base::Result<CallersBeingLinked> callers_being_linked_of(const DueCallers& due, const KnownCaller& known) {
    (void)known;
    return CallersBeingLinked{.every_caller = due.every_caller, .callers_by_file = {}};
  }
  virtual base::Result<CallersBeingLinked> named_callers_being_linked(std::string_view name) {
    (void)name;
    return CallersBeingLinked{};
  }
  // Every call recorded under `name`, linked or not (at most `limit` read).
  // A store that keeps no record of them answers none.
  virtual base::Result<UnlinkedCalls> calls_named(std::string_view name, std::size_t limit) {
    (void)name;
    (void)limit;
    return UnlinkedCalls{};
  }
  // The definition of another name that the calls recorded under `name`
  // are linked to (see DatalogStore::definition_called_as). A store that
  // keeps no record of them answers none.
  virtual base::Result<std::optional<NodeRow>> definition_called_as(std::string_view name, std::size_t limit) {
    (void)name;
    (void)limit;
    return std::nullopt;
  }
  virtual base::Result<std::vector<ReferenceSite>> references_to(std::string_view name) = 0;
  virtual base::Result<ImpactResult> impact(std::string_view name, std::uint32_t depth) = 0;
  // The impact of one node, by its id: for a caller that holds the very
  // definition (a touched symbol of a diff), not a name many share.
  virtual base::Result<ImpactResult> impact_of_node(std::string_view id, std::uint32_t depth) = 0;

  // ---- Insights ----
  // True when a new insight was written; false for a duplicate or a
  // confidence below 0.5.
  virtual base::Result<bool> store_insight(const SmeltTriple& triple, std::string_view source_hash) = 0;
  // The insights linked to the name; each recall raises their recall count.
  virtual base::Result<std::vector<InsightRecord>> recall_insights(std::string_view name) = 0;
  // Removes never-recalled insights of tier 2, and of tier 1 below the
  // minimum confidence; the number removed. The age is not consulted.
  virtual base::Result<std::uint64_t> prune_insights(double min_confidence, std::uint32_t max_age_days) = 0;
  virtual base::Result<InsightStats> insight_stats() = 0;

  // ---- Knowledge notes ----
  virtual base::Result<std::vector<KnowledgeRecord>> list_knowledge() = 0;
  // The number of notes after the save.
  virtual base::Result<std::int64_t> save_knowledge(std::string_view subject, std::string_view note,
                                                    const std::vector<std::string>& linked_names,
                                                    const std::vector<std::string>& tags) = 0;
  virtual base::Result<std::vector<KnowledgeRecord>> search_knowledge(std::string_view term) = 0;
  // The notes linked to a symbol of that name.
  virtual base::Result<std::vector<KnowledgeRecord>> knowledge_about(std::string_view name) = 0;

  // ---- Biographies, keyed by (entity id, level) ----
  virtual base::Result<std::optional<BiographyRecord>> get_biography(std::string_view entity_id,
                                                                     std::string_view level) = 0;
  virtual base::Status upsert_biography(std::string_view entity_id, std::string_view level,
                                        std::string_view bio_text, const std::vector<float>& vector,
                                        std::string_view hash, std::string_view model) = 0;
  virtual base::Result<std::optional<std::string>> get_biography_hash(std::string_view entity_id,
                                                                      std::string_view level) = 0;

  // ---- Symbol listings and embeddings ----
  virtual base::Result<std::vector<FunctionRow>> list_functions() = 0;
  virtual base::Result<std::vector<SymbolRow>> list_symbols() = 0;
  virtual base::Result<std::optional<SymbolMeta>> symbol_meta(std::string_view id) = 0;
  virtual base::Result<std::int64_t> embedding_count(std::string_view model) = 0;
  virtual base::Result<std::vector<EmbeddingRow>> load_embeddings(std::string_view model) = 0;
  // The embedding pass's writes: one vector per symbol (a write with
  // another model replaces it), its content hash, and a full reset.
  virtual base::Status upsert_embedding(std::string_view symbol_id, std::string_view model,
                                        const std::vector<float>& vector, std::string_view hash) = 0;
  virtual base::Result<std::optional<std::string>> get_embedding_hash(std::string_view symbol_id,
                                                                      std::string_view model) = 0;
  virtual base::Status delete_all_embeddings() = 0;
};

}  // namespace backend
