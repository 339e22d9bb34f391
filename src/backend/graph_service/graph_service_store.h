// GraphServiceStore: the code graph kept in a named graph of a FalkorDB
// service, spoken to in Cypher through GRAPH.QUERY over the Redis protocol;
// the GraphStore behind a Backend opened on "falkor".
//
// Every statement goes through the five statement operations: each sends
// GRAPH.QUERY with the graph name and the statement (verbose replies, no
// "--compact"), waits at most the statement time-out (10 s) and reports
// failure in its own fixed way. None of them retries. The graph operations
// build their statements from fixed templates; every text value in one goes
// through `backend::quote_literal`, labels and relationship types come from
// fixed lists.
//
// How the graph service differs from the embedded store: reads of the
// navigation and dump kind never fail (a failed statement gives an empty
// list or zero counts after the runner's log line); writes, insights,
// knowledge, biographies and the embedding reads return the statement's
// error. Dumps are read page by page, so no row limit cuts them.
//
// Thread-safety: the store is shared by reference; the operations may run
// concurrently and keep no state between calls. Only the pending-call list
// changes, under its own lock.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/graph_service/redis_connection.h"
#include "backend/graph_store.h"
#include "backend/graph_service/reply_value.h"
#include "base/error.h"
#include "store/graph_rows.h"

namespace backend {

inline constexpr std::chrono::milliseconds default_statement_timeout{10'000};

// "Query timed out after " and the time-out ("10s", "250ms").
std::string timed_out_after_text(std::chrono::milliseconds timeout);

// The longest prefix of at most `max_bytes` bytes that ends on a UTF-8
// character boundary.
std::string_view truncate_at_char_boundary(std::string_view text, std::size_t max_bytes);

class GraphServiceStore final : public GraphStore {
 public:
  GraphServiceStore(RedisConnection connection, std::string graph_name, std::string address,
                    std::chrono::milliseconds statement_timeout = default_statement_timeout);

  bool is_graph_service() const override { return true; }

  // ---- File graph writes (graph_service_writes.cpp) ----
  // Brings the file's part of the graph in line with the new parse: its
  // outgoing relationships are removed, nodes that vanished are deleted,
  // the others merged by (label, id), then the edges written. Relationships
  // from other files into nodes that stay are kept.
  base::Status replace_file_graph(const FileGraph& file) override;
  base::Status put_graph(const FileGraph& file) override;
  // Every node of the file, with every relationship touching it.
  base::Status delete_file(std::string_view file_path) override;
  // One node merged by (label, id). With `clear_absent` the optional
  // properties the node lacks are removed from a matched node.
  base::Status upsert_node(const CodeNode& node, bool clear_absent = false) const;
  // One edge; never fails (failures are logged or dropped as the relation
  // asks). CALLS edges also record their pending calls.
  void upsert_edge(const CodeEdge& edge) const;

  // ---- Dumps, counts and file paths (graph_service_dumps.cpp) ----
  base::Result<std::vector<NodeRow>> all_nodes() override;
  base::Result<std::vector<EdgeRow>> all_edges() override;
  base::Result<std::vector<CallEdgeRow>> call_edges() override;
  base::Result<GraphCounts> counts() override;
  base::Result<std::vector<std::string>> file_paths() override;
  base::Result<std::optional<std::string>> file_of_node(std::string_view id) override;

  // ---- Call relations, references and impact (graph_service_calls.cpp) ----
  base::Result<std::vector<std::string>> callees_of(std::string_view name) override;
  base::Result<std::vector<std::string>> callers_of(std::string_view name) override;
  base::Result<std::vector<CallSite>> callers_with_sites(std::string_view name) override;
  base::Result<std::vector<ReferenceSite>> references_to(std::string_view name) override;
  base::Result<ImpactResult> impact(std::string_view name, std::uint32_t depth) override;
  base::Result<ImpactResult> impact_of_node(std::string_view id, std::uint32_t depth) override;

  // ---- Insights (graph_service_insights.cpp) ----
  base::Result<bool> store_insight(const SmeltTriple& triple, std::string_view source_hash) override;
  base::Result<std::vector<InsightRecord>> recall_insights(std::string_view name) override;
  base::Result<std::uint64_t> prune_insights(double min_confidence, std::uint32_t max_age_days) override;
  base::Result<InsightStats> insight_stats() override;

  // ---- Knowledge notes (graph_service_knowledge.cpp) ----
  base::Result<std::vector<KnowledgeRecord>> list_knowledge() override;
  base::Result<std::int64_t> save_knowledge(std::string_view subject, std::string_view note,
                                            const std::vector<std::string>& linked_names,
                                            const std::vector<std::string>& tags) override;
  base::Result<std::vector<KnowledgeRecord>> search_knowledge(std::string_view term) override;
  base::Result<std::vector<KnowledgeRecord>> knowledge_about(std::string_view name) override;

  // ---- Biographies (graph_service_biographies.cpp) ----
  base::Result<std::optional<BiographyRecord>> get_biography(std::string_view entity_id,
                                                             std::string_view level) override;
  base::Status upsert_biography(std::string_view entity_id, std::string_view level, std::string_view bio_text,
                                const std::vector<float>& vector, std::string_view hash,
                                std::string_view model) override;
  base::Result<std::optional<std::string>> get_biography_hash(std::string_view entity_id,
                                                              std::string_view level) override;

  // ---- Symbol listings and embeddings (graph_service_symbols.cpp) ----
  base::Result<std::vector<FunctionRow>> list_functions() override;
  base::Result<std::vector<SymbolRow>> list_symbols() override;
  base::Result<std::optional<SymbolMeta>> symbol_meta(std::string_view id) override;
  base::Result<std::int64_t> embedding_count(std::string_view model) override;
  base::Result<std::vector<EmbeddingRow>> load_embeddings(std::string_view model) override;
  base::Status upsert_embedding(std::string_view symbol_id, std::string_view model, const std::vector<float>& vector,
                                std::string_view hash) override;
  base::Result<std::optional<std::string>> get_embedding_hash(std::string_view symbol_id,
                                                              std::string_view model) override;
  base::Status delete_all_embeddings() override;

  // ---- Statement operations (graph_service_store.cpp) ----

  const std::string& graph_name() const { return graph_name_; }
  const std::string& address() const { return address_; }

  // The whole reply. Logs a failure or the expiry at WARN.
  base::Result<ReplyValue> query(std::string_view statement) const;
  // The reply dropped; nothing logged.
  base::Status execute(std::string_view statement) const;
  // The reply dropped; a failure or the expiry logged at ERROR with the
  // whole statement.
  base::Status execute_logged(std::string_view statement) const;
  // The first cell of every row that holds a bulk string first; a failure
  // gives the empty list after a WARN line.
  std::vector<std::string> query_names(std::string_view statement) const;
  // (name, file, line, call line) from rows of at least four cells; a
  // failure gives the empty list after a WARN line.
  std::vector<datalog_store::CallSite> query_name_file_line_callsite(std::string_view statement) const;

  // The statement sent under the same time-out, without any log line, for
  // the few readers that handle every outcome themselves.
  RequestResult send(std::string_view statement) const;

  // The CALLS edges waiting for cross-file resolution: appended by the
  // edge writer, taken whole by the resolver.
  void add_pending_calls(std::vector<datalog_store::PendingCall> calls) const;
  std::vector<datalog_store::PendingCall> take_pending_calls() const;
  std::vector<datalog_store::PendingCall> pending_calls() const;

 private:
  // The impact query of impact() and impact_of_node(), from the node whose
  // `property` ("name" or "id") is `quoted`.
  void fill_impact(ImpactResult& result, std::string_view property, std::string_view quoted, std::uint32_t depth);

  struct PendingCalls {
    std::mutex mutex;
    std::vector<datalog_store::PendingCall> items;
  };

  RedisConnection connection_;
  std::string graph_name_;
  std::string address_;
  std::chrono::milliseconds statement_timeout_;
  std::shared_ptr<PendingCalls> pending_calls_;
};

}  // namespace backend
