// A GraphStore that hands every operation to another one, for tests that
// need to step in between the index run and a real store: fail one file's
// write, edit a file at the moment its graph is written, or pose as the
// graph service.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "backend/graph_store.h"

namespace testing_support {

class ForwardingGraphStore : public backend::GraphStore {
 public:
  explicit ForwardingGraphStore(backend::GraphStore& inner) : inner_(inner) {}

  // Called before each file write; an error fails the write.
  std::function<base::Status(const backend::FileGraph&)> before_write;
  bool pose_as_graph_service = false;

  bool is_graph_service() const override { return pose_as_graph_service || inner_.is_graph_service(); }
  datalog_store::DatalogStore* embedded_store() override {
    return pose_as_graph_service ? nullptr : inner_.embedded_store();
  }
  base::Result<std::optional<std::string>> graph_stamp() override {
    if (pose_as_graph_service) return std::nullopt;
    return inner_.graph_stamp();
  }
  std::optional<std::filesystem::path> graph_file() override {
    if (pose_as_graph_service) return std::nullopt;
    return inner_.graph_file();
  }

  base::Status replace_file_graph(const backend::FileGraph& file) override {
    if (before_write)
      if (auto ok = before_write(file); !ok) return ok;
    return inner_.replace_file_graph(file);
  }
  base::Status put_graph(const backend::FileGraph& file) override {
    if (before_write)
      if (auto ok = before_write(file); !ok) return ok;
    return inner_.put_graph(file);
  }

#define CVN_FORWARD(ret, name, params, args) \
  ret name params override { return inner_.name args; }
  CVN_FORWARD(base::Status, delete_file, (std::string_view p), (p))
  CVN_FORWARD(base::Result<std::vector<backend::NodeRow>>, all_nodes, (), ())
  CVN_FORWARD(base::Result<std::vector<backend::EdgeRow>>, all_edges, (), ())
  CVN_FORWARD(base::Result<std::vector<backend::CallEdgeRow>>, call_edges, (), ())
  CVN_FORWARD(base::Result<backend::GraphCounts>, counts, (), ())
  CVN_FORWARD(base::Result<bool>, has_nodes, (), ())
  CVN_FORWARD(base::Result<std::vector<std::string>>, file_paths, (), ())
  CVN_FORWARD(base::Result<std::vector<backend::NodeRow>>, nodes_of_files, (const std::vector<std::string>& f), (f))
  CVN_FORWARD(base::Result<std::vector<backend::CallEdgeRow>>, call_edges_touching,
              (const std::vector<std::string>& s, const std::vector<std::string>& t), (s, t))
  CVN_FORWARD(base::Result<std::vector<backend::NodeRow>>, nodes_named_or_with_ids,
              (const std::vector<std::string>& n, const std::vector<std::string>& i), (n, i))
  CVN_FORWARD(base::Result<std::vector<backend::NodeRow>>, nodes_qualifying, (std::string_view n), (n))
  CVN_FORWARD(base::Result<bool>, has_call_placeholders, (), ())
  CVN_FORWARD(base::Result<std::vector<std::string>>, callees_of, (std::string_view n), (n))
  CVN_FORWARD(base::Result<std::vector<std::string>>, callers_of, (std::string_view n), (n))
  CVN_FORWARD(base::Result<std::vector<backend::CallSite>>, callers_with_sites, (std::string_view n), (n))
  CVN_FORWARD(base::Result<backend::CallersBeingLinked>, callers_being_linked, (std::string_view n), (n))
  CVN_FORWARD(base::Result<backend::DueCallers>, due_callers_named, (std::string_view n), (n))
  CVN_FORWARD(base::Result<backend::CallersBeingLinked>, callers_being_linked_of,
              (const backend::DueCallers& d, const backend::KnownCaller& k), (d, k))
  CVN_FORWARD(base::Result<backend::CallersBeingLinked>, named_callers_being_linked, (std::string_view n), (n))
  CVN_FORWARD(base::Result<std::vector<backend::ReferenceSite>>, references_to, (std::string_view n), (n))
  CVN_FORWARD(base::Result<backend::ImpactResult>, impact, (std::string_view n, std::uint32_t d), (n, d))
  CVN_FORWARD(base::Result<backend::ImpactResult>, impact_of_node, (std::string_view i, std::uint32_t d), (i, d))
  CVN_FORWARD(base::Result<bool>, store_insight, (const backend::SmeltTriple& t, std::string_view h), (t, h))
  CVN_FORWARD(base::Result<std::vector<backend::InsightRecord>>, recall_insights, (std::string_view n), (n))
  CVN_FORWARD(base::Result<std::uint64_t>, prune_insights, (double c, std::uint32_t a), (c, a))
  CVN_FORWARD(base::Result<backend::InsightStats>, insight_stats, (), ())
  CVN_FORWARD(base::Result<std::vector<backend::KnowledgeRecord>>, list_knowledge, (), ())
  CVN_FORWARD(base::Result<std::int64_t>, save_knowledge,
              (std::string_view s, std::string_view n, const std::vector<std::string>& l,
               const std::vector<std::string>& t),
              (s, n, l, t))
  CVN_FORWARD(base::Result<std::vector<backend::KnowledgeRecord>>, search_knowledge, (std::string_view t), (t))
  CVN_FORWARD(base::Result<std::vector<backend::KnowledgeRecord>>, knowledge_about, (std::string_view n), (n))
  CVN_FORWARD(base::Result<std::optional<backend::BiographyRecord>>, get_biography,
              (std::string_view e, std::string_view l), (e, l))
  CVN_FORWARD(base::Status, upsert_biography,
              (std::string_view e, std::string_view l, std::string_view b, const std::vector<float>& v,
               std::string_view h, std::string_view m),
              (e, l, b, v, h, m))
  CVN_FORWARD(base::Result<std::optional<std::string>>, get_biography_hash, (std::string_view e, std::string_view l),
              (e, l))
  CVN_FORWARD(base::Result<std::vector<backend::FunctionRow>>, list_functions, (), ())
  CVN_FORWARD(base::Result<std::vector<backend::SymbolRow>>, list_symbols, (), ())
  CVN_FORWARD(base::Result<std::optional<backend::SymbolMeta>>, symbol_meta, (std::string_view i), (i))
  CVN_FORWARD(base::Result<std::int64_t>, embedding_count, (std::string_view m), (m))
  CVN_FORWARD(base::Result<std::vector<backend::EmbeddingRow>>, load_embeddings, (std::string_view m), (m))
  CVN_FORWARD(base::Status, upsert_embedding,
              (std::string_view s, std::string_view m, const std::vector<float>& v, std::string_view h), (s, m, v, h))
  CVN_FORWARD(base::Result<std::optional<std::string>>, get_embedding_hash, (std::string_view s, std::string_view m),
              (s, m))
  CVN_FORWARD(base::Status, delete_all_embeddings, (), ())
#undef CVN_FORWARD

 private:
  backend::GraphStore& inner_;
};

}  // namespace testing_support
