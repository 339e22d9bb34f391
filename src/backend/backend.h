// Backend: the one graph handle every command, tool and worker holds. It
// owns one GraphStore, the project's embedded Datalog store (backend name
// "datalog", the default) or the graph service ("falkor"), chosen once when
// it is opened, and routes every graph operation to it.
//
// Threads: operations are ordinary blocking calls, safe to make from worker
// threads and from several threads at once. Holders that share one Backend
// keep it behind a std::shared_mutex: operations run under the shared lock
// (they are const: they never change which store is held), only replacing
// or releasing the Backend takes the exclusive lock. No lock of the Backend
// is held while a store answers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/graph_store.h"
#include "backend/watch_config.h"
#include "base/error.h"

namespace backend {

class Backend {
 public:
  // Opens without migrating the embedded store's schema; any name other
  // than "datalog" goes to `connect`.
  static base::Result<Backend> open(std::string_view backend_name, const std::filesystem::path& project_root,
                                    const WatchConfig& config);
  // Opens the embedded store with schema migration, or connects to the
  // graph service and prepares its indexes. Names are compared exactly.
  static base::Result<Backend> connect(std::string_view backend_name, const std::filesystem::path& project_root,
                                       const WatchConfig& config);
  // The embedded store of a scratch folder, with schema migration, whose
  // writes are never flushed to disk: a graph read once and removed (the
  // pre-merge gate's) needs no durability, and its flushes were a good
  // part of the gate's time. Nothing else writes it, so its links are
  // resolved in large groups.
  static base::Result<Backend> open_scratch(const std::filesystem::path& folder);
  // The embedded store in the graph file `graph_file` as it stands now, read
  // only (see DatalogStore::open_read_snapshot): one state for every query
  // of this handle, whatever another process writes meanwhile.
  static base::Result<Backend> open_read_snapshot(const std::filesystem::path& graph_file);

  // A Backend over an already opened store (tests, the graph service).
  explicit Backend(std::unique_ptr<GraphStore> store);

  Backend(Backend&&) noexcept = default;
  Backend& operator=(Backend&&) noexcept = default;

  bool is_graph_service() const;
  // The embedded store, or nullptr on the graph service.
  datalog_store::DatalogStore* embedded_store() const;
  GraphStore& store() const { return *store_; }
  // What the code graph holds, as a text that changes whenever its nodes
  // or edges may have changed (see GraphStore::graph_stamp): a copy of the
  // graph made when it was some text is current while it still is. None on
  // the graph service or a store that keeps no stamps.
  base::Result<std::optional<std::string>> graph_stamp() const { return store_->graph_stamp(); }
  // The embedded store's database file, beside which copies of the graph
  // may be kept; none on the graph service or a store in memory.
  std::optional<std::filesystem::path> graph_file() const { return store_->graph_file(); }

  // ---- File graph writes ----
  base::Status replace_file_graph(const FileGraph& file) const { return store_->replace_file_graph(file); }
  base::Status put_graph(const FileGraph& file) const { return store_->put_graph(file); }
  base::Status put_prepared_graphs(std::span<const datalog_store::PreparedFile> files) const {
    return store_->put_prepared_graphs(files);
  }
  base::Status delete_file(std::string_view file_path) const { return store_->delete_file(file_path); }

  // ---- Dumps, counts and file paths ----
  base::Result<std::vector<NodeRow>> all_nodes() const { return store_->all_nodes(); }
  base::Result<std::vector<EdgeRow>> all_edges() const { return store_->all_edges(); }
  base::Result<std::vector<CallEdgeRow>> call_edges() const { return store_->call_edges(); }
  base::Status scan_all_nodes(const std::function<void(const NodeView&)>& visit) const {
    return store_->scan_all_nodes(visit);
  }
  base::Status scan_all_edges(const std::function<void(const EdgeView&)>& visit) const {
    return store_->scan_all_edges(visit);
  }
  base::Status scan_call_edges(const std::function<void(const CallEdgeView&)>& visit) const {
    return store_->scan_call_edges(visit);
  }
  base::Result<std::vector<std::size_t>> scan_nodes_in_pieces(std::size_t threads,
                                                              const GraphStore::NodePieces& begin_piece,
                                                              std::int64_t* stored_rows = nullptr) const {
    return store_->scan_nodes_in_pieces(threads, begin_piece, stored_rows);
  }
  base::Result<std::vector<std::size_t>> scan_edges_in_pieces(std::size_t threads,
                                                              const GraphStore::EdgePieces& begin_piece,
                                                              std::int64_t* stored_rows = nullptr) const {
    return store_->scan_edges_in_pieces(threads, begin_piece, stored_rows);
  }
  base::Result<GraphCounts> counts() const { return store_->counts(); }
  // Whether the graph holds any node, without counting (a server's start).
  base::Result<bool> has_nodes() const { return store_->has_nodes(); }
  base::Result<std::vector<std::string>> file_paths() const { return store_->file_paths(); }
  base::Result<std::optional<std::string>> file_of_node(std::string_view id) const {
    return store_->file_of_node(id);
  }
  base::Result<std::vector<NodeRow>> nodes_of_files(const std::vector<std::string>& file_paths) const {
    return store_->nodes_of_files(file_paths);
  }
  base::Result<std::vector<CallEdgeRow>> call_edges_touching(const std::vector<std::string>& sources,
                                                             const std::vector<std::string>& targets) const {
    return store_->call_edges_touching(sources, targets);
  }
  base::Result<std::vector<std::string>> call_sources_into(const std::vector<std::string>& targets) const {
    return store_->call_sources_into(targets);
  }
  base::Result<std::vector<std::string>> edge_sources_into(const std::vector<std::string>& targets) const {
    return store_->edge_sources_into(targets);
  }
  base::Result<std::vector<EdgeRow>> edges_out_of(const std::vector<std::string>& sources) const {
    return store_->edges_out_of(sources);
  }
  base::Result<std::optional<ListedCallers>> listed_callers(const std::vector<std::string>& targets) const {
    return store_->listed_callers(targets);
  }
  base::Result<std::optional<std::vector<CallEdgeRow>>> calls_into_unlinked_load(
      const std::vector<std::pair<std::string, std::string>>& targets) const {
    return store_->calls_into_unlinked_load(targets);
  }
  base::Result<std::vector<NodeRow>> nodes_named_or_with_ids(const std::vector<std::string>& names,
                                                             const std::vector<std::string>& ids) const {
    return store_->nodes_named_or_with_ids(names, ids);
  }
  base::Result<bool> has_call_placeholders() const { return store_->has_call_placeholders(); }
  base::Result<std::vector<NodeRow>> nodes_qualifying(std::string_view name) const {
    return store_->nodes_qualifying(name);
  }
  base::Result<std::vector<NodeRow>> nodes_named_from(std::string_view prefix, std::uint64_t limit) const {
    return store_->nodes_named_from(prefix, limit);
  }
  base::Result<std::optional<std::map<std::string, std::string>>> stored_field_types(
      const std::vector<std::string>& class_ids) const {
    return store_->stored_field_types(class_ids);
  }
  base::Result<std::vector<NodeRow>> first_nodes_of_type(std::string_view node_type, std::uint64_t limit) const {
    return store_->first_nodes_of_type(node_type, limit);
  }

  // ---- Call relations, references and impact ----
  base::Result<std::vector<std::string>> callees_of(std::string_view name) const {
    return store_->callees_of(name);
  }
  base::Result<std::vector<std::string>> callers_of(std::string_view name) const {
    return store_->callers_of(name);
  }
  base::Result<std::vector<CallSite>> callers_with_sites(std::string_view name) const {
    return store_->callers_with_sites(name);
  }
  base::Result<UnlinkedCalls> unlinked_calls_named(std::string_view name, std::size_t limit,
                                                   RecordedCalls kept = RecordedCalls::Every) const {
    return store_->unlinked_calls_named(name, limit, kept);
  }
  base::Result<CallersBeingLinked> callers_being_linked(std::string_view name) const {
    return store_->callers_being_linked(name);
  }
  base::Result<DueCallers> due_callers_named(std::string_view name) const { return store_->due_callers_named(name); }
  base::Result<CallersBeingLinked> callers_being_linked_of(const DueCallers& due, const KnownCaller& known) const {
    return store_->callers_being_linked_of(due, known);
  }
  base::Result<CallersBeingLinked> named_callers_being_linked(std::string_view name) const {
    return store_->named_callers_being_linked(name);
  }
  base::Result<UnlinkedCalls> calls_named(std::string_view name, std::size_t limit) const {
    return store_->calls_named(name, limit);
  }
  base::Result<std::optional<NodeRow>> definition_called_as(std::string_view name, std::size_t limit) const {
    return store_->definition_called_as(name, limit);
  }
  base::Result<std::vector<ReferenceSite>> references_to(std::string_view name) const {
    return store_->references_to(name);
  }
  base::Result<ImpactResult> impact(std::string_view name, std::uint32_t depth) const {
    return store_->impact(name, depth);
  }
  base::Result<ImpactResult> impact_of_node(std::string_view id, std::uint32_t depth) const {
    return store_->impact_of_node(id, depth);
  }

  // ---- Analysis look-ups (analysis_lookups.cpp) ----
  // The handler whose framework role mentions the route path (and the
  // method, as written) and the nodes it reaches over CALLS edges within
  // five calls. The embedded store's lookup may fail; on the graph service
  // a failed statement is an empty answer (no handler, or no steps).
  base::Result<datalog_store::RouteFlow> route_trace(std::string_view route,
                                                     const std::optional<std::string>& method) const;
  // The nodes with a USES_TYPE edge to a node of that name. On the graph
  // service a usage kind of "parameter", "variable" or "return" keeps only
  // edges of that context and a failed statement gives no users; the
  // embedded store keeps no context and may fail.
  base::Result<std::vector<datalog_store::TypeUsage>> type_users(std::string_view type_name,
                                                                 const std::optional<std::string>& usage_kind) const;

  // ---- Insights ----
  base::Result<bool> store_insight(const SmeltTriple& triple, std::string_view source_hash) const {
    return store_->store_insight(triple, source_hash);
  }
  base::Result<std::vector<InsightRecord>> recall_insights(std::string_view name) const {
    return store_->recall_insights(name);
  }
  base::Result<std::uint64_t> prune_insights(double min_confidence, std::uint32_t max_age_days) const {
    return store_->prune_insights(min_confidence, max_age_days);
  }
  base::Result<InsightStats> insight_stats() const { return store_->insight_stats(); }

  // ---- Knowledge notes ----
  base::Result<std::vector<KnowledgeRecord>> list_knowledge() const { return store_->list_knowledge(); }
  base::Result<std::int64_t> save_knowledge(std::string_view subject, std::string_view note,
                                            const std::vector<std::string>& linked_names,
                                            const std::vector<std::string>& tags) const {
    return store_->save_knowledge(subject, note, linked_names, tags);
  }
  base::Result<std::vector<KnowledgeRecord>> search_knowledge(std::string_view term) const {
    return store_->search_knowledge(term);
  }
  base::Result<std::vector<KnowledgeRecord>> knowledge_about(std::string_view name) const {
    return store_->knowledge_about(name);
  }

  // ---- Biographies ----
  base::Result<std::optional<BiographyRecord>> get_biography(std::string_view entity_id,
                                                             std::string_view level) const {
    return store_->get_biography(entity_id, level);
  }
  base::Status upsert_biography(std::string_view entity_id, std::string_view level, std::string_view bio_text,
                                const std::vector<float>& vector, std::string_view hash,
                                std::string_view model) const {
    return store_->upsert_biography(entity_id, level, bio_text, vector, hash, model);
  }
  base::Result<std::optional<std::string>> get_biography_hash(std::string_view entity_id,
                                                              std::string_view level) const {
    return store_->get_biography_hash(entity_id, level);
  }

  // ---- Symbol listings and embeddings ----
  base::Result<std::vector<FunctionRow>> list_functions() const { return store_->list_functions(); }
  base::Result<std::vector<SymbolRow>> list_symbols() const { return store_->list_symbols(); }
  base::Result<std::optional<SymbolMeta>> symbol_meta(std::string_view id) const {
    return store_->symbol_meta(id);
  }
  base::Result<std::int64_t> embedding_count(std::string_view model) const {
    return store_->embedding_count(model);
  }
  base::Result<std::vector<EmbeddingRow>> load_embeddings(std::string_view model) const {
    return store_->load_embeddings(model);
  }
  base::Status upsert_embedding(std::string_view symbol_id, std::string_view model, const std::vector<float>& vector,
                                std::string_view hash) const {
    return store_->upsert_embedding(symbol_id, model, vector, hash);
  }
  base::Result<std::optional<std::string>> get_embedding_hash(std::string_view symbol_id,
                                                              std::string_view model) const {
    return store_->get_embedding_hash(symbol_id, model);
  }
  base::Status delete_all_embeddings() const { return store_->delete_all_embeddings(); }

 private:
  std::unique_ptr<GraphStore> store_;
};

}  // namespace backend
