// EmbeddedGraphStore: the GraphStore over the project's embedded Datalog
// store. Every operation is one call of the DatalogStore member of the same
// meaning, whose result, value or error, is handed back
// unchanged; nothing is logged here.
//
// Threads: as DatalogStore, callable from several threads at once.
#pragma once

#include "backend/graph_store.h"
#include "store/datalog_store.h"

namespace backend {

// Adapts the store to the GraphStore interface and owns it by value, so the two live and die
// together. A new operation normally needs one forwarding line; the exceptions worth knowing are
// delete_file, which also raises the graph generation, and the few members that reshape a result
// or reorder arguments for the store.
class EmbeddedGraphStore final : public GraphStore {
 public:
  // Takes the store by value and moves it in, so the caller hands over ownership. `explicit` keeps
  // a DatalogStore from turning into a graph store silently in a function call.
  explicit EmbeddedGraphStore(datalog_store::DatalogStore store);

  // Lets code that holds a GraphStore tell this kind from one backed by a graph service, without a
  // cast.
  bool is_graph_service() const override { return false; }
  // Borrowed and never null: it points at the member, so it must not be deleted or kept longer
  // than this object. Calls made through it skip this class, so a delete_file sent that way does
  // not get the generation bump added here.
  datalog_store::DatalogStore* embedded_store() override { return &store_; }
  // Holds no value when the store keeps no write stamps; a caller must then find another way to
  // notice changes and not read the absence as "unchanged".
  base::Result<std::optional<std::string>> graph_stamp() override;
  std::optional<std::filesystem::path> graph_file() override { return store_.database_file(); }

  base::Status replace_file_graph(const FileGraph& file) override;
  base::Status put_graph(const FileGraph& file) override;
  // The caller keeps ownership of the prepared files; only a view of them is passed.
  base::Status put_prepared_graphs(std::span<const datalog_store::PreparedFile> files) override;
  // The one write here that also raises the graph generation from its own body, and only after the
  // store has reported success.
  base::Status delete_file(std::string_view file_path) override;

  base::Result<std::vector<NodeRow>> all_nodes() override;
  // The scans hand out rows one at a time through the visitor, while all_nodes and all_edges
  // return the whole list as a vector, which costs memory on a large graph.
  base::Status scan_all_nodes(const std::function<void(const NodeView&)>& visit) override;
  base::Status scan_all_edges(const std::function<void(const EdgeView&)>& visit) override;
  base::Status scan_call_edges(const std::function<void(const CallEdgeView&)>& visit) override;
  base::Result<std::vector<std::size_t>> scan_nodes_in_pieces(std::size_t threads, const NodePieces& begin_piece,
                                                              std::int64_t* stored_rows) override;
  base::Result<std::vector<std::size_t>> scan_edges_in_pieces(std::size_t threads, const EdgePieces& begin_piece,
                                                              std::int64_t* stored_rows) override;
  base::Result<std::vector<EdgeRow>> all_edges() override;
  base::Result<std::vector<CallEdgeRow>> call_edges() override;
  base::Result<GraphCounts> counts() override;
  base::Result<bool> has_nodes() override;
  base::Result<std::vector<std::string>> file_paths() override;
  base::Result<std::optional<std::string>> file_of_node(std::string_view id) override;
  base::Result<std::vector<NodeRow>> nodes_of_files(const std::vector<std::string>& file_paths) override;
  base::Result<std::vector<NodeRow>> nodes_named_or_with_ids(const std::vector<std::string>& names,
                                                             const std::vector<std::string>& ids) override;
  base::Result<bool> has_call_placeholders() override;
  base::Result<std::vector<NodeRow>> nodes_qualifying(std::string_view name) override;
  base::Result<std::vector<NodeRow>> nodes_named_from(std::string_view prefix, std::uint64_t limit) override;
  base::Result<std::vector<NodeRow>> first_nodes_of_type(std::string_view node_type, std::uint64_t limit) override;
  // The implementation fills the optional from the store's answer; failure travels in the outer
  // result and not as an empty optional.
  base::Result<std::optional<std::map<std::string, std::string>>> stored_field_types(
      const std::vector<std::string>& class_ids) override;
  base::Result<std::vector<CallEdgeRow>> call_edges_touching(const std::vector<std::string>& sources,
                                                             const std::vector<std::string>& targets) override;
  base::Result<std::vector<std::string>> call_sources_into(const std::vector<std::string>& targets) override;
  base::Result<std::vector<std::string>> edge_sources_into(const std::vector<std::string>& targets) override;
  base::Result<std::vector<EdgeRow>> edges_out_of(const std::vector<std::string>& sources) override;
  base::Result<std::optional<ListedCallers>> listed_callers(const std::vector<std::string>& targets) override;
  base::Result<std::optional<std::vector<CallEdgeRow>>> calls_into_unlinked_load(
      const std::vector<std::pair<std::string, std::string>>& targets) override;

  base::Result<std::vector<std::string>> callees_of(std::string_view name) override;
  base::Result<std::vector<std::string>> callers_of(std::string_view name) override;
  base::Result<std::vector<CallSite>> callers_with_sites(std::string_view name) override;
  // `limit` and `kept` are passed to the store untouched, so neither is checked or given a default
  // in this class.
  base::Result<UnlinkedCalls> unlinked_calls_named(std::string_view name, std::size_t limit,
                                                   RecordedCalls kept) override;
  base::Result<UnlinkedCalls> calls_named(std::string_view name, std::size_t limit) override;
  base::Result<std::optional<NodeRow>> definition_called_as(std::string_view name, std::size_t limit) override;
  base::Result<CallersBeingLinked> callers_being_linked(std::string_view name) override;
  base::Result<DueCallers> due_callers_named(std::string_view name) override;
  // Needs the DueCallers that due_callers_named returns, so that call comes first.
  base::Result<CallersBeingLinked> callers_being_linked_of(const DueCallers& due, const KnownCaller& known) override;
  base::Result<CallersBeingLinked> named_callers_being_linked(std::string_view name) override;
  base::Result<std::vector<ReferenceSite>> references_to(std::string_view name) override;
  base::Result<ImpactResult> impact(std::string_view name, std::uint32_t depth) override;
  base::Result<ImpactResult> impact_of_node(std::string_view id, std::uint32_t depth) override;

  base::Result<bool> store_insight(const SmeltTriple& triple, std::string_view source_hash) override;
  base::Result<std::vector<InsightRecord>> recall_insights(std::string_view name) override;
  // `max_age_days` is part of the interface, but this store prunes by confidence alone.
  base::Result<std::uint64_t> prune_insights(double min_confidence, std::uint32_t max_age_days) override;
  base::Result<InsightStats> insight_stats() override;

  base::Result<std::vector<KnowledgeRecord>> list_knowledge() override;
  // Linked names come before tags here, the reverse of the store's own save_knowledge; the
  // implementation swaps them.
  base::Result<std::int64_t> save_knowledge(std::string_view subject, std::string_view note,
                                            const std::vector<std::string>& linked_names,
                                            const std::vector<std::string>& tags) override;
  base::Result<std::vector<KnowledgeRecord>> search_knowledge(std::string_view term) override;
  base::Result<std::vector<KnowledgeRecord>> knowledge_about(std::string_view name) override;

  base::Result<std::optional<BiographyRecord>> get_biography(std::string_view entity_id,
                                                             std::string_view level) override;
  // Hash first, then model, at the end of the list; upsert_embedding below orders them
  // differently.
  base::Status upsert_biography(std::string_view entity_id, std::string_view level, std::string_view bio_text,
                                const std::vector<float>& vector, std::string_view hash,
                                std::string_view model) override;
  base::Result<std::optional<std::string>> get_biography_hash(std::string_view entity_id,
                                                              std::string_view level) override;

  base::Result<std::vector<FunctionRow>> list_functions() override;
  base::Result<std::vector<SymbolRow>> list_symbols() override;
  base::Result<std::optional<SymbolMeta>> symbol_meta(std::string_view id) override;
  base::Result<std::int64_t> embedding_count(std::string_view model) override;
  base::Result<std::vector<EmbeddingRow>> load_embeddings(std::string_view model) override;
  base::Status upsert_embedding(std::string_view symbol_id, std::string_view model, const std::vector<float>& vector,
                                std::string_view hash) override;
  // Lets a caller compare hashes first and skip computing a vector for a symbol whose text has not
  // changed.
  base::Result<std::optional<std::string>> get_embedding_hash(std::string_view symbol_id,
                                                              std::string_view model) override;
  base::Status delete_all_embeddings() override;

 private:
  // The sole state of this class. No lock guards it here, so calls from several threads rest on
  // the store's own locking. The constructor registers the moved-nodes hook on this very object; a
  // store assigned in its place later would need that hook registered again.
  datalog_store::DatalogStore store_;
};

}  // namespace backend
