// The memory server's store in the FalkorDB graph "corvane": engrams,
// neurons (the terms of synapses), reinforcements, stacks and skills as
// nodes, synapses and the rest as relations, reached with GRAPH.QUERY over
// one Redis-protocol connection.
//
// One statement (command and reply) at a time goes over the connection, in
// the order the lock is granted, each waiting at most the statement
// time-out. Operations that count and then write (storing an engram,
// numbering a reinforcement) hold a second lock across both statements, so
// two requests never store one engram twice or share a seq.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "backend/graph_service/redis_connection.h"
#include "memory/graph_store/graph_store.h"

namespace graph_store {

class FalkorGraphStore final : public GraphStore {
 public:
  static base::Result<std::shared_ptr<FalkorGraphStore>> connect(const std::string& url);

  // GRAPH.QUERY "corvane" <cypher>; the reply as it came.
  base::Result<backend::ReplyValue> run_query(const std::string& cypher) const;

  base::Result<bool> upsert_engram(const std::string& nucleus, const Engram& engram) const override;
  base::Result<std::optional<Engram>> get_engram(const std::string& nucleus, const std::string& id) const override;
  base::Result<EngramPage> list_engrams(const std::string& nucleus, const std::optional<std::string>& corvelle,
                                        std::size_t skip, std::size_t limit) const override;
  base::Result<std::size_t> delete_engrams(const std::string& nucleus,
                                           const std::vector<std::string>& ids) const override;
  base::Result<std::vector<ScoredEngram>> search_engrams(const std::string& nucleus,
                                                         const std::optional<std::string>& corvelle,
                                                         const std::string& query,
                                                         const std::vector<float>& query_embedding,
                                                         std::size_t top_k) const override;
  base::Result<std::size_t> add_synapse(const std::string& nucleus, const std::string& engram_id,
                                        const std::vector<Synapse>& synapses) const override;
  base::Result<std::vector<Synapse>> neighbors(const std::string& nucleus, const std::string& neuron,
                                               std::uint8_t depth) const override;
  base::Result<std::optional<std::vector<Synapse>>> path(const std::string& nucleus, const std::string& from,
                                                         const std::string& to) const override;
  base::Result<std::uint32_t> add_reinforcement(const std::string& nucleus, const std::string& memory_id,
                                                const std::string& action, const std::string& text) const override;
  base::Result<std::vector<Reinforcement>> list_reinforcements(const std::string& nucleus,
                                                               const std::string& memory_id) const override;
  base::Result<std::size_t> upsert_skill_rec(const std::string& nucleus,
                                             const std::vector<SkillRec>& records) const override;
  base::Result<std::vector<SkillRec>> recommend_skills(const std::string& nucleus, const std::string& stack,
                                                       std::size_t top_k) const override;
  std::string name() const override { return "falkor"; }

  explicit FalkorGraphStore(backend::RedisConnection connection) : connection_(std::move(connection)) {}

 private:
  base::Result<backend::ReplyValue> send(const std::vector<std::string_view>& arguments) const;

  backend::RedisConnection connection_;
  std::chrono::milliseconds statement_timeout_{10'000};
  mutable std::mutex connection_mutex_;
  mutable std::mutex count_then_write_mutex_;
};

}  // namespace graph_store
