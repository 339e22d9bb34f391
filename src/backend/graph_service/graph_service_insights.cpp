// Insights on the graph service: INSIGHT nodes, tier-1 ones linked by ABOUT
// relationships to the code nodes named by their subject or object.
//
// An insight's id is built from the raw subject and object by the same
// rule as on the embedded store, and the node is merged on it, so storing a
// second triple of the same subject and object replaces the insight (as
// the embedded store does) instead of adding a node with the same id.
#include "backend/graph_service/graph_service_store.h"

#include <cmath>

#include "backend/graph_service/cypher_text.h"
#include "backend/graph_service/reply_decoders.h"
#include "backend/graph_service/side_row_decoders.h"
#include "backend/quote_literal.h"
#include "base/unicode_lower.h"
#include "store/insight_id.h"
#include "store/store_time.h"

namespace backend {

using datalog_store::insight_id;

base::Result<bool> GraphServiceStore::store_insight(const SmeltTriple& triple, std::string_view source_hash) {
  std::string hash = quote_literal(source_hash);
  std::string subject = quote_literal(triple.subject);
  std::string object = quote_literal(triple.object);
  std::string predicate = quote_literal(triple.predicate);

  auto duplicate = query(fmt::format(
      "MATCH (i:INSIGHT {{source_hash: '{}', subject: '{}', object: '{}'}}) RETURN count(i)", hash, subject, object));
  if (!duplicate) return std::unexpected(std::move(duplicate.error()));
  if (reply_count(*duplicate) >= 1) return false;

  double confidence = triple.confidence;
  if (std::isnan(confidence) || confidence < 0.5) return false;
  int tier = confidence > 0.8 ? 1 : 2;
  std::string id = quote_literal(insight_id(triple.subject, triple.object));
  std::string created_at = quote_literal(datalog_store::now_rfc3339());

  auto written = execute_logged(fmt::format(
      "MERGE (i:INSIGHT {{id: '{}'}}) SET i.subject = '{}', i.predicate = '{}', i.object = '{}', i.confidence = {}, "
      "i.tier = {}, i.recall_count = 0, i.source_hash = '{}', i.created_at = '{}', i.name = '{} {} {}'",
      id, subject, predicate, object, cypher_decimal(confidence), tier, hash, created_at, subject, predicate, object));
  if (!written) return std::unexpected(std::move(written.error()));

  if (tier == 1)
    for (const std::string& name : {subject, object})
      (void)execute(fmt::format("MATCH (i:INSIGHT {{id: '{}'}}), (n) WHERE n.name = '{}' AND NOT n:INSIGHT AND NOT "
                                "n:KNOWLEDGE MERGE (i)-[:ABOUT]->(n)",
                                id, name));
  return true;
}

base::Result<std::vector<InsightRecord>> GraphServiceStore::recall_insights(std::string_view name) {
  auto reply = query(fmt::format(
      "MATCH (i:INSIGHT)-[:ABOUT]->(n) WHERE n.name = '{}' AND i.tier = 1 OPTIONAL MATCH (i)-[:ABOUT]->(other) RETURN "
      "i.id, i.subject, i.predicate, i.object, i.confidence, i.tier, i.recall_count, i.source_hash, i.created_at, "
      "collect(DISTINCT other.name) ORDER BY i.confidence DESC",
      quote_literal(name)));
  if (!reply) return std::unexpected(std::move(reply.error()));
  std::vector<InsightRecord> insights = decode_insight_rows(*reply);
  // The records keep the counts as read, before this recall.
  for (const InsightRecord& insight : insights)
    (void)execute(fmt::format("MATCH (i:INSIGHT {{id: '{}'}}) SET i.recall_count = i.recall_count + 1",
                              quote_literal(insight.id)));
  return insights;
}

base::Result<std::uint64_t> GraphServiceStore::prune_insights(double min_confidence, std::uint32_t /*max_age_days*/) {
  constexpr std::string_view count_statement = "MATCH (i:INSIGHT) RETURN count(i)";
  auto before = query(count_statement);
  if (!before) return std::unexpected(std::move(before.error()));
  if (auto removed = execute_logged("MATCH (i:INSIGHT) WHERE i.tier >= 2 AND i.recall_count = 0 DETACH DELETE i");
      !removed)
    return std::unexpected(std::move(removed.error()));
  if (auto removed = execute_logged(fmt::format(
          "MATCH (i:INSIGHT) WHERE i.tier = 1 AND i.recall_count = 0 AND i.confidence < {} DETACH DELETE i",
          cypher_decimal(min_confidence)));
      !removed)
    return std::unexpected(std::move(removed.error()));
  auto after = query(count_statement);
  if (!after) return std::unexpected(std::move(after.error()));
  std::int64_t drop = reply_count(*before) - reply_count(*after);
  return drop > 0 ? static_cast<std::uint64_t>(drop) : 0;
}

base::Result<InsightStats> GraphServiceStore::insight_stats() {
  InsightStats stats;
  for (auto [statement, field] :
       {std::pair{"MATCH (i:INSIGHT {tier: 1}) RETURN count(i)", &InsightStats::tier1},
        std::pair{"MATCH (i:INSIGHT {tier: 2}) RETURN count(i)", &InsightStats::tier2},
        std::pair{"MATCH (i:INSIGHT)-[:ABOUT]->() RETURN count(DISTINCT i)", &InsightStats::links}}) {
    auto count = query(statement);
    if (!count) return std::unexpected(std::move(count.error()));
    stats.*field = reply_count(*count);
  }
  return stats;
}

}  // namespace backend
