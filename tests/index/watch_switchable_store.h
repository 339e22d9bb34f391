// A graph store for the watcher's tests: the embedded store, with
// switches that make file removals or file writes fail on demand, so the
// tests can show that failed work is kept and retried.
#pragma once

#include <atomic>
#include <string_view>

#include "backend/embedded_graph_store.h"

namespace watch_testing {

// Wraps one embedded store and passes each call straight to it, except that a whole-file
// replacement or a file removal first checks its own atomic flag. A set flag turns the call into
// an error before the wrapped store is reached, so the graph keeps what it held. Both flags start
// off, which makes the wrapper behave like the plain store until a test sets one. Clearing the
// flag lets the next attempt through, as nothing about the refused call is remembered here.
class SwitchableStore final : public backend::GraphStore {
 public:
  explicit SwitchableStore(datalog_store::DatalogStore store) : inner_(std::move(store)) {}

  // Atomic because a test flips it from its own thread while the running loop may be calling
  // delete_file. It holds for every removal until it is cleared, not just for the next one.
  std::atomic<bool> fail_deletes{false};
  // Read only by replace_file_graph. The other writing calls, such as put_graph, store_insight and
  // upsert_embedding, go through even while it is set.
  std::atomic<bool> fail_writes{false};

  bool is_graph_service() const override { return false; }
  // Hands out the wrapped store's own pointer, so work done directly through it passes neither
  // switch.
  datalog_store::DatalogStore* embedded_store() override { return inner_.embedded_store(); }
  base::Result<std::optional<std::string>> graph_stamp() override { return inner_.graph_stamp(); }
  std::optional<std::filesystem::path> graph_file() override { return inner_.graph_file(); }
  base::Status replace_file_graph(const backend::FileGraph& file) override {
    // The flag is read once, on entry: setting it during a replacement that has already passed
    // this line does not stop that replacement.
    if (fail_writes) return base::fail("database is locked");
    return inner_.replace_file_graph(file);
  }
  base::Status delete_file(std::string_view file_path) override {
    // With the flag set, removing "./src/gone.py" returns the error here and its nodes stay in the
    // graph; once the flag is cleared, the same call made again reaches inner_. The caller has to
    // repeat it, since no refused path is queued here.
    if (fail_deletes) return base::fail("database is locked");
    return inner_.delete_file(file_path);
  }
  // Not tied to fail_writes, so a test can still seed the graph by this call while replacements
  // are being refused.
  base::Status put_graph(const backend::FileGraph& file) override { return inner_.put_graph(file); }
  base::Result<std::vector<backend::NodeRow>> all_nodes() override { return inner_.all_nodes(); }
  base::Result<std::vector<backend::EdgeRow>> all_edges() override { return inner_.all_edges(); }
  base::Result<std::vector<backend::CallEdgeRow>> call_edges() override { return inner_.call_edges(); }
  base::Result<backend::GraphCounts> counts() override { return inner_.counts(); }
  base::Result<std::vector<std::string>> file_paths() override { return inner_.file_paths(); }
  base::Result<std::vector<std::string>> callees_of(std::string_view name) override { return inner_.callees_of(name); }
  base::Result<std::vector<std::string>> callers_of(std::string_view name) override { return inner_.callers_of(name); }
  base::Result<std::vector<backend::CallSite>> callers_with_sites(std::string_view name) override { return inner_.callers_with_sites(name); }
  base::Result<std::vector<backend::ReferenceSite>> references_to(std::string_view name) override { return inner_.references_to(name); }
  base::Result<backend::ImpactResult> impact(std::string_view name, std::uint32_t depth) override { return inner_.impact(name, depth); }
  base::Result<backend::ImpactResult> impact_of_node(std::string_view id, std::uint32_t depth) override {
    return inner_.impact_of_node(id, depth);
  }
  base::Result<bool> store_insight(const backend::SmeltTriple& triple, std::string_view source_hash) override { return inner_.store_insight(triple, source_hash); }
  base::Result<std::vector<backend::InsightRecord>> recall_insights(std::string_view name) override { return inner_.recall_insights(name); }
  base::Result<std::uint64_t> prune_insights(double min_confidence, std::uint32_t max_age_days) override { return inner_.prune_insights(min_confidence, max_age_days); }
  base::Result<backend::InsightStats> insight_stats() override { return inner_.insight_stats(); }
  base::Result<std::vector<backend::KnowledgeRecord>> list_knowledge() override { return inner_.list_knowledge(); }
  base::Result<std::int64_t> save_knowledge(std::string_view subject, std::string_view note, const std::vector<std::string>& linked_names, const std::vector<std::string>& tags) override { return inner_.save_knowledge(subject, note, linked_names, tags); }
  base::Result<std::vector<backend::KnowledgeRecord>> search_knowledge(std::string_view term) override { return inner_.search_knowledge(term); }
  base::Result<std::vector<backend::KnowledgeRecord>> knowledge_about(std::string_view name) override { return inner_.knowledge_about(name); }
  base::Result<std::optional<backend::BiographyRecord>> get_biography(std::string_view entity_id, std::string_view level) override { return inner_.get_biography(entity_id, level); }
  base::Status upsert_biography(std::string_view entity_id, std::string_view level, std::string_view bio_text, const std::vector<float>& vector, std::string_view hash, std::string_view model) override { return inner_.upsert_biography(entity_id, level, bio_text, vector, hash, model); }
  base::Result<std::optional<std::string>> get_biography_hash(std::string_view entity_id, std::string_view level) override { return inner_.get_biography_hash(entity_id, level); }
  base::Result<std::vector<backend::FunctionRow>> list_functions() override { return inner_.list_functions(); }
  base::Result<std::vector<backend::SymbolRow>> list_symbols() override { return inner_.list_symbols(); }
  base::Result<std::optional<backend::SymbolMeta>> symbol_meta(std::string_view id) override { return inner_.symbol_meta(id); }
  base::Result<std::int64_t> embedding_count(std::string_view model) override { return inner_.embedding_count(model); }
  base::Result<std::vector<backend::EmbeddingRow>> load_embeddings(std::string_view model) override { return inner_.load_embeddings(model); }
  base::Status upsert_embedding(std::string_view symbol_id, std::string_view model, const std::vector<float>& vector, std::string_view hash) override { return inner_.upsert_embedding(symbol_id, model, vector, hash); }
  base::Result<std::optional<std::string>> get_embedding_hash(std::string_view symbol_id, std::string_view model) override { return inner_.get_embedding_hash(symbol_id, model); }
  // Clears embeddings whatever fail_deletes says; that switch covers removals by file path only.
  base::Status delete_all_embeddings() override { return inner_.delete_all_embeddings(); }

 private:
  // Held by value, so the wrapped store lives exactly as long as this object.
  backend::EmbeddedGraphStore inner_;
};

}  // namespace watch_testing
