// The embedded store's side of every graph operation; see
// embedded_graph_store.h.
#include "backend/embedded_graph_store.h"

#include "backend/graph_generation.h"

namespace backend {

// A file a shared node moved to was changed by another file's write: the
// journal names it, so that kept copies read its rows back as well.
EmbeddedGraphStore::EmbeddedGraphStore(datalog_store::DatalogStore store) : store_(std::move(store)) {
  // The hook goes on the member after the move, so it belongs to the store this object will use.
  // The lambda captures nothing and so holds no pointer to this object that could go stale.
  store_.on_shared_nodes_moved([](const std::set<std::string>& files) { bump_graph_generation_for_files(files); });
}

// Raises no generation itself, unlike delete_file: code that stores a file through this call has
// to count the change on its own.
base::Status EmbeddedGraphStore::replace_file_graph(const FileGraph& file) { return store_.replace_file_graph(file); }

base::Status EmbeddedGraphStore::put_graph(const FileGraph& file) { return store_.put_graph(file); }

// The span is a view over the caller's array, so the prepared files must stay alive and unmoved
// until this call returns.
base::Status EmbeddedGraphStore::put_prepared_graphs(std::span<const datalog_store::PreparedFile> files) {
  return store_.put_prepared_graphs(files);
}

// A removed file raises the graph generation, so in-memory copies of the
// graph (the tools' snapshot) drop its symbols; a stored file graph is
// counted by the per-file pass that writes it.
base::Status EmbeddedGraphStore::delete_file(std::string_view file_path) {
  // The delete comes before the bump. Were the generation raised first, a reader could reload in
  // between, find the file's rows still there and take them for the new state.
  base::Status deleted = store_.delete_file(file_path);
  // A failed delete leaves the generation alone, and the status goes back to the caller as the
  // store gave it.
  if (deleted) bump_graph_generation_for_file(file_path);
  return deleted;
}

// There are three outcomes to tell apart: an error, a success holding no stamp because the store
// keeps none, and a success holding the stamp. Testing the result alone does not show that a stamp
// is present, so the inner optional needs its own test.
base::Result<std::optional<std::string>> EmbeddedGraphStore::graph_stamp() {
  // Asked first, so that a store without write stamps answers "no stamp" as a success and
  // code_graph_stamp is not called on it.
  if (!store_.keeps_write_stamps()) return std::nullopt;
  auto stamp = store_.code_graph_stamp();
  if (!stamp) return std::unexpected(stamp.error());
  // The optional is built explicitly around the moved string, which gives the nested return type
  // its value without copying the text.
  return std::optional<std::string>(std::move(*stamp));
}

base::Result<std::vector<NodeRow>> EmbeddedGraphStore::all_nodes() { return store_.all_nodes(); }
base::Result<std::vector<EdgeRow>> EmbeddedGraphStore::all_edges() { return store_.all_edges(); }
// Rows reach the caller through `visit` alone; the returned status says whether the scan
// succeeded. Whatever the visitor has gathered should not be taken as the whole graph before that
// status has been checked.
base::Status EmbeddedGraphStore::scan_all_nodes(const std::function<void(const NodeView&)>& visit) {
  return store_.scan_all_nodes(visit);
}
// `stored_rows` is a raw pointer for a second output beside the returned vector. It is passed on
// without being read or tested here, so what a null means is settled by the store, as it is for
// scan_edges_in_pieces.
base::Result<std::vector<std::size_t>> EmbeddedGraphStore::scan_nodes_in_pieces(std::size_t threads,
                                                                                const NodePieces& begin_piece,
                                                                                std::int64_t* stored_rows) {
  return store_.scan_nodes_in_pieces(threads, begin_piece, stored_rows);
}
base::Result<std::vector<std::size_t>> EmbeddedGraphStore::scan_edges_in_pieces(std::size_t threads,
                                                                                const EdgePieces& begin_piece,
                                                                                std::int64_t* stored_rows) {
  return store_.scan_edges_in_pieces(threads, begin_piece, stored_rows);
}
base::Status EmbeddedGraphStore::scan_all_edges(const std::function<void(const EdgeView&)>& visit) {
  return store_.scan_all_edges(visit);
}
base::Status EmbeddedGraphStore::scan_call_edges(const std::function<void(const CallEdgeView&)>& visit) {
  return store_.scan_call_edges(visit);
}
base::Result<std::vector<CallEdgeRow>> EmbeddedGraphStore::call_edges() { return store_.call_edges(); }
base::Result<GraphCounts> EmbeddedGraphStore::counts() { return store_.counts(); }
base::Result<bool> EmbeddedGraphStore::has_nodes() { return store_.has_nodes(); }
base::Result<std::vector<std::string>> EmbeddedGraphStore::file_paths() { return store_.file_paths(); }
// An empty optional is a successful answer without a file, distinct from an error; callers must
// look at both layers before using the path.
base::Result<std::optional<std::string>> EmbeddedGraphStore::file_of_node(std::string_view id) {
  return store_.file_of_node(id);
}

base::Result<std::vector<NodeRow>> EmbeddedGraphStore::nodes_of_files(const std::vector<std::string>& file_paths) {
  return store_.nodes_of_files(file_paths);
}
// Names and ids are two vectors of the same type, so swapping them compiles without a warning. The
// order here is names first, then ids, in the interface and in the store alike.
base::Result<std::vector<NodeRow>> EmbeddedGraphStore::nodes_named_or_with_ids(const std::vector<std::string>& names,
                                                                               const std::vector<std::string>& ids) {
  return store_.nodes_named_or_with_ids(names, ids);
}
base::Result<bool> EmbeddedGraphStore::has_call_placeholders() { return store_.has_call_placeholders(); }
base::Result<std::optional<std::map<std::string, std::string>>> EmbeddedGraphStore::stored_field_types(
    const std::vector<std::string>& class_ids) {
  // The answer is repacked by hand because the interface wants an optional inside the result. The
  // error is passed on as it is, and the map is moved rather than copied.
  auto found = store_.stored_field_types(class_ids);
  if (!found) return std::unexpected(found.error());
  return std::optional(std::move(*found));
}
base::Result<std::vector<NodeRow>> EmbeddedGraphStore::first_nodes_of_type(std::string_view node_type,
                                                                          std::uint64_t limit) {
  return store_.first_nodes_of_type(node_type, limit);
}

base::Result<std::vector<NodeRow>> EmbeddedGraphStore::nodes_named_from(std::string_view prefix, std::uint64_t limit) {
  return store_.nodes_named_from(prefix, limit);
}

base::Result<std::vector<NodeRow>> EmbeddedGraphStore::nodes_qualifying(std::string_view name) {
  return store_.nodes_qualifying(name);
}
// Sources come before targets. Both are plain string vectors, so the compiler cannot notice them
// being exchanged, which would ask about edges in the opposite direction.
base::Result<std::vector<CallEdgeRow>> EmbeddedGraphStore::call_edges_touching(
    const std::vector<std::string>& sources, const std::vector<std::string>& targets) {
  return store_.call_edges_touching(sources, targets);
}

base::Result<std::optional<ListedCallers>> EmbeddedGraphStore::listed_callers(const std::vector<std::string>& targets) {
  return store_.listed_callers(targets);
}

base::Result<std::optional<std::vector<CallEdgeRow>>> EmbeddedGraphStore::calls_into_unlinked_load(
    const std::vector<std::pair<std::string, std::string>>& targets) {
  return store_.calls_into_unlinked_load(targets);
}

base::Result<std::vector<std::string>> EmbeddedGraphStore::call_sources_into(const std::vector<std::string>& targets) {
  return store_.call_sources_into(targets);
}

base::Result<std::vector<std::string>> EmbeddedGraphStore::edge_sources_into(const std::vector<std::string>& targets) {
  return store_.edge_sources_into(targets);
}

base::Result<std::vector<EdgeRow>> EmbeddedGraphStore::edges_out_of(const std::vector<std::string>& sources) {
  return store_.edges_out_of(sources);
}

base::Result<std::vector<std::string>> EmbeddedGraphStore::callees_of(std::string_view name) {
  return store_.callees_of(name);
}
base::Result<std::vector<std::string>> EmbeddedGraphStore::callers_of(std::string_view name) {
  return store_.callers_of(name);
}
base::Result<std::vector<CallSite>> EmbeddedGraphStore::callers_with_sites(std::string_view name) {
  return store_.callers_with_sites(name);
}

base::Result<UnlinkedCalls> EmbeddedGraphStore::unlinked_calls_named(std::string_view name, std::size_t limit,
                                                                     RecordedCalls kept) {
  return store_.unlinked_calls_named(name, limit, kept);
}

base::Result<std::optional<NodeRow>> EmbeddedGraphStore::definition_called_as(std::string_view name,
                                                                            std::size_t limit) {
  return store_.definition_called_as(name, limit);
}

base::Result<CallersBeingLinked> EmbeddedGraphStore::callers_being_linked(std::string_view name) {
  return store_.callers_being_linked(name);
}

// The first step of a two-step question: the DueCallers returned here is the type that
// callers_being_linked_of takes, so a caller can hold on to it and supply a KnownCaller
// afterwards.
base::Result<DueCallers> EmbeddedGraphStore::due_callers_named(std::string_view name) {
  return store_.due_callers_named(name);
}

// `known` is a callable or value handed straight to the store by reference; anything it refers to
// has to live until the call returns.
base::Result<CallersBeingLinked> EmbeddedGraphStore::callers_being_linked_of(const DueCallers& due,
                                                                             const KnownCaller& known) {
  return store_.callers_being_linked_of(due, known);
}

base::Result<CallersBeingLinked> EmbeddedGraphStore::named_callers_being_linked(std::string_view name) {
  return store_.named_callers_being_linked(name);
}

// Shares its result type with unlinked_calls_named but takes no RecordedCalls argument, so a
// caller cannot choose here which recorded calls are kept.
base::Result<UnlinkedCalls> EmbeddedGraphStore::calls_named(std::string_view name, std::size_t limit) {
  return store_.calls_named(name, limit);
}
base::Result<std::vector<ReferenceSite>> EmbeddedGraphStore::references_to(std::string_view name) {
  return store_.references_to(name);
}
base::Result<ImpactResult> EmbeddedGraphStore::impact(std::string_view name, std::uint32_t depth) {
  return store_.impact(name, depth);
}
// Takes a node's id where impact takes a name. Both are string views followed by a depth, so
// passing a name here compiles and is simply looked up as an id.
base::Result<ImpactResult> EmbeddedGraphStore::impact_of_node(std::string_view id, std::uint32_t depth) {
  return store_.impact_of_node(id, depth);
}

// The bool sits inside the result: `if (result)` tests whether the call succeeded, and `*result`
// has to be read for the store's own yes or no.
base::Result<bool> EmbeddedGraphStore::store_insight(const SmeltTriple& triple, std::string_view source_hash) {
  return store_.store_insight(triple, source_hash);
}
base::Result<std::vector<InsightRecord>> EmbeddedGraphStore::recall_insights(std::string_view name) {
  return store_.recall_insights(name);
}
// Age plays no part in this store: the second parameter is left unnamed, so calls with (0.5, 30)
// and (0.5, 0) both reach the store as prune_insights(0.5).
base::Result<std::uint64_t> EmbeddedGraphStore::prune_insights(double min_confidence,
                                                               std::uint32_t /*max_age_days*/) {
  auto removed = store_.prune_insights(min_confidence);
  if (!removed) return std::unexpected(std::move(removed.error()));
  // The interface counts in unsigned numbers, so the sign matters at this cast: a count of 3 stays
  // 3, but -1 would turn into 18446744073709551615. That is why the clamp in the store has to
  // stay.
  return static_cast<std::uint64_t>(*removed);  // never negative: the store clamps at 0
}
base::Result<InsightStats> EmbeddedGraphStore::insight_stats() { return store_.insight_stats(); }

base::Result<std::vector<KnowledgeRecord>> EmbeddedGraphStore::list_knowledge() { return store_.list_knowledge(); }
base::Result<std::int64_t> EmbeddedGraphStore::save_knowledge(std::string_view subject, std::string_view note,
                                                              const std::vector<std::string>& linked_names,
                                                              const std::vector<std::string>& tags) {
  // The two lists change places here: the interface takes linked names before tags, the store
  // takes tags before linked names. Both are vectors of strings, so "tidying" the order would
  // still compile and would file every tag as a linked name and every name as a tag.
  return store_.save_knowledge(subject, note, tags, linked_names);
}
base::Result<std::vector<KnowledgeRecord>> EmbeddedGraphStore::search_knowledge(std::string_view term) {
  return store_.search_knowledge(term);
}
base::Result<std::vector<KnowledgeRecord>> EmbeddedGraphStore::knowledge_about(std::string_view name) {
  // The store's member has another name than the interface's; search_knowledge is the one that
  // takes a free term instead of a linked name.
  return store_.knowledge_linked_to(name);
}

base::Result<std::optional<BiographyRecord>> EmbeddedGraphStore::get_biography(std::string_view entity_id,
                                                                               std::string_view level) {
  return store_.get_biography(entity_id, level);
}
base::Status EmbeddedGraphStore::upsert_biography(std::string_view entity_id, std::string_view level,
                                                  std::string_view bio_text, const std::vector<float>& vector,
                                                  std::string_view hash, std::string_view model) {
  // The last two arguments are the hash and then the model. upsert_embedding puts the model before
  // the vector and the hash last, so an argument list copied from one to the other can mix up two
  // string views unnoticed.
  return store_.upsert_biography(entity_id, level, bio_text, vector, hash, model);
}
base::Result<std::optional<std::string>> EmbeddedGraphStore::get_biography_hash(std::string_view entity_id,
                                                                                std::string_view level) {
  // Reads the hash alone, so a caller can compare it with a fresh one without loading the
  // biography's text and vector.
  return store_.get_biography_hash(entity_id, level);
}

base::Result<std::vector<FunctionRow>> EmbeddedGraphStore::list_functions() { return store_.list_functions(); }
base::Result<std::vector<SymbolRow>> EmbeddedGraphStore::list_symbols() { return store_.list_symbols(); }
base::Result<std::optional<SymbolMeta>> EmbeddedGraphStore::symbol_meta(std::string_view id) {
  return store_.get_symbol_meta(id);
}
base::Result<std::int64_t> EmbeddedGraphStore::embedding_count(std::string_view model) {
  return store_.embedding_count(model);
}
// Takes a model, as embedding_count does; the same model string has to be given to both for the
// count and the rows to speak of the same embeddings.
base::Result<std::vector<EmbeddingRow>> EmbeddedGraphStore::load_embeddings(std::string_view model) {
  return store_.load_embeddings_for_model(model);
}
base::Status EmbeddedGraphStore::upsert_embedding(std::string_view symbol_id, std::string_view model,
                                                  const std::vector<float>& vector, std::string_view hash) {
  return store_.upsert_embedding(symbol_id, model, vector, hash);
}
base::Result<std::optional<std::string>> EmbeddedGraphStore::get_embedding_hash(std::string_view symbol_id,
                                                                                std::string_view model) {
  // The key is the symbol and the model together, in the same order as upsert_embedding. An empty
  // optional is a success, not an error.
  return store_.get_embedding_hash(symbol_id, model);
}
base::Status EmbeddedGraphStore::delete_all_embeddings() {
  store_.delete_all_embeddings();
  // A default-made status means success, so this method reports no error to its caller.
  return {};
}

}  // namespace backend
