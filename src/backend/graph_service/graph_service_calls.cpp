// Call relations, references and impact on the graph service. Names match
// the `name` property exactly. None of these reads fails: a failed
// statement gives an empty answer after the runner's log line.
#include "backend/graph_service/graph_service_store.h"

#include <algorithm>

#include "backend/graph_service/reply_decoders.h"
#include "backend/quote_literal.h"

namespace backend {

namespace {

// Every distance other than 1 and 2 gets the floor of 15 points.
std::uint32_t distance_points(std::uint32_t distance) { return distance == 1 ? 40 : distance == 2 ? 25 : 15; }

// The comparison is exact and case-sensitive; an empty or unlisted role still earns 10, so no
// entry scores below 15 + 10 = 25.
std::uint32_t role_points(std::string_view role) {
  if (role == "Controller" || role == "Route") return 30;
  if (role == "Service") return 25;
  if (role == "Repository") return 20;
  return 10;
}

// With the points above, HIGH needs a direct caller with a listed role: 40 + 20 = 60 for a
// Repository, while a Controller at distance 2 has 25 + 30 = 55 and stays MEDIUM.
const char* severity(std::uint32_t score) { return score >= 60 ? "HIGH" : score >= 40 ? "MEDIUM" : "LOW"; }

// The embedded store's confidence for an edge without a relation: the
// distance factor times 0.7.
float confidence_at(std::uint32_t distance) {
  // The factors are 1, 0.7, 0.45 and 0.3, so distance 3 gives 0.45 * 0.7 = 0.315.
  if (distance <= 1) return 0.7f;
  if (distance == 2) return 0.49f;
  if (distance == 3) return 0.315f;
  return 0.21f;
}

}  // namespace

base::Result<std::vector<std::string>> GraphServiceStore::callees_of(std::string_view name) {
  // The match is by name alone, so the callees of every node that shares the name come back
  // together.
  return query_names(fmt::format("MATCH (caller)-[:CALLS]->(callee) WHERE caller.name = '{}' RETURN callee.name",
                                 quote_literal(name)));
}

base::Result<std::vector<std::string>> GraphServiceStore::callers_of(std::string_view name) {
  return query_names(fmt::format("MATCH (caller)-[:CALLS]->(callee) WHERE callee.name = '{}' RETURN caller.name",
                                 quote_literal(name)));
}

base::Result<std::vector<CallSite>> GraphServiceStore::callers_with_sites(std::string_view name) {
  // An edge without a call_line yields 0 through coalesce, so 0 means that the line of the call is
  // unknown. The start_line beside it is where the caller begins, not where it calls.
  return query_name_file_line_callsite(
      fmt::format("MATCH (caller)-[r:CALLS]->(callee) WHERE callee.name = '{}' RETURN caller.name, caller.file_path, "
                  "caller.start_line, coalesce(r.call_line, 0)",
                  quote_literal(name)));
}

base::Result<std::vector<ReferenceSite>> GraphServiceStore::references_to(std::string_view name) {
  // One pattern covers three relations, and type(r) in the last column tells the caller which of
  // them each site came from.
  auto reply = query(fmt::format(
      "MATCH (caller)-[r:CALLS|USES_TYPE|REFERENCES]->(target) WHERE target.name = '{}' RETURN caller.name, "
      "caller.file_path, caller.start_line, caller.start_col, caller.end_line, caller.end_col, type(r)",
      quote_literal(name)));
  std::vector<ReferenceSite> sites;
  if (!reply) return sites;
  for (const ReplyValue& row : reply_rows(*reply)) {
    const auto* cells = row_cells(row, 7);
    if (!cells) continue;
    const auto& c = *cells;
    sites.push_back({reply_string(c[0]), reply_string(c[1]), reply_i64(c[2]), reply_i64(c[3]), reply_i64(c[4]),
                     reply_i64(c[5]), reply_string(c[6])});
  }
  return sites;
}

base::Result<ImpactResult> GraphServiceStore::impact(std::string_view name, std::uint32_t depth) {
  ImpactResult result;
  result.name = std::string(name);
  // The name is set before the lookup, so the result carries it even when no node matches.
  fill_impact(result, "name", quote_literal(name), depth);
  return result;
}

base::Result<ImpactResult> GraphServiceStore::impact_of_node(std::string_view id, std::uint32_t depth) {
  ImpactResult result;
  // The name stays empty here for fill_impact to take from the node it finds; an id that matches
  // nothing leaves it empty.
  fill_impact(result, "id", quote_literal(id), depth);
  return result;
}

// The target is the node whose `property` is `quoted` (a literal already
// quoted for the statement).
void GraphServiceStore::fill_impact(ImpactResult& result, std::string_view property, std::string_view quoted,
                                    std::uint32_t depth) {
  // Only the value is quoted: the property goes into the statement as it stands, so it must be a
  // fixed word such as the "name" and "id" passed above.
  auto found = query(fmt::format(
      "MATCH (n) WHERE n.{} = '{}' RETURN n.name, n.file_path, n.start_line, labels(n), n.framework_role LIMIT 1",
      property, quoted));
  if (found) {
    const auto& rows = reply_rows(*found);
    if (const auto* cells = rows.empty() ? nullptr : row_cells(rows.front(), 4)) {
      if (result.name.empty()) result.name = reply_string((*cells)[0]);
      result.file_path = reply_string((*cells)[1]);
      result.start_line = reply_i64((*cells)[2]);
      result.node_type = reply_label((*cells)[3]);
    }
  }

  // The arrow is followed backwards from the target, from callee to caller and from method to
  // owner, for 1 to depth steps. The statement returns a row per path, and dist is that path's
  // length. It runs even when the lookup above found nothing.
  auto paths = query(fmt::format(
      "MATCH path = (target)<-[:CALLS|HAS_METHOD*1..{}]-(affected) WHERE target.{} = '{}' RETURN affected.name, "
      "affected.file_path, affected.start_line, labels(affected), affected.framework_role, length(path) as dist",
      depth, property, quoted));
  if (paths) {
    for (const ReplyValue& row : reply_rows(*paths)) {
      const auto* cells = row_cells(row, 6);
      if (!cells) continue;
      const auto& c = *cells;
      ImpactEntry entry;
      entry.node_type = reply_label(c[3]);
      std::string role = reply_string(c[4]);
      entry.distance = static_cast<std::uint32_t>(reply_i64(c[5]));
      entry.name = reply_string(c[0]);
      entry.file_path = reply_string(c[1]);
      entry.start_line = reply_i64(c[2]);
      // A Repository two steps away scores 25 + 20 = 45, which makes it MEDIUM with confidence
      // 0.49.
      entry.score = distance_points(entry.distance) + role_points(role);
      entry.risk = severity(entry.score);
      entry.confidence = confidence_at(entry.distance);
      // The role is moved from only after role_points has read it; an empty one leaves
      // framework_role unset.
      if (!role.empty()) entry.framework_role = std::move(role);
      result.total_score += entry.score;
      result.entries.push_back(std::move(entry));
    }
  }
  // Highest score first; being stable, the sort keeps entries of equal score in the order of the
  // reply.
  std::stable_sort(result.entries.begin(), result.entries.end(),
                   [](const ImpactEntry& a, const ImpactEntry& b) { return a.score > b.score; });
}

}  // namespace backend
