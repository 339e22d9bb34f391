// The analysis tools' two look-ups that each store answers its own way:
// the route flow and the users of a type. The embedded store has them as
// Datalog queries; on the graph service they are Cypher statements whose
// every value goes through `quote_literal`.
#include <fmt/format.h>

#include "backend/backend.h"
#include "backend/graph_service/graph_service_store.h"
#include "backend/graph_service/reply_decoders.h"
#include "backend/quote_literal.h"
#include "store/datalog_store.h"

namespace backend {
namespace {

bool is_usage_context(const std::optional<std::string>& kind) {
  return kind && (*kind == "parameter" || *kind == "variable" || *kind == "return");
}

datalog_store::RouteFlow service_route_trace(const GraphServiceStore& service, std::string_view route,
                                             const std::optional<std::string>& method) {
  datalog_store::RouteFlow flow{.route = std::string(route), .method = method};
  const std::string method_clause =
      method ? fmt::format(" AND n.framework_role CONTAINS '{}'", quote_literal(*method)) : std::string();
  auto handler = service.query(fmt::format(
      "MATCH (n) WHERE n.framework_role CONTAINS '{}'{} RETURN n.name, n.file_path, n.start_line, labels(n) LIMIT 1",
      quote_literal(route), method_clause));
  if (!handler) return flow;
  const auto& rows = reply_rows(*handler);
  if (rows.empty()) return flow;
  const auto* cells = row_cells(rows.front(), 4);
  if (!cells) return flow;
  flow.entry = datalog_store::RouteFlowStep{.name = reply_string((*cells)[0]),
                                            .file_path = reply_string((*cells)[1]),
                                            .node_type = reply_label((*cells)[3]),
                                            .layer = "controller",
                                            .start_line = reply_i64((*cells)[2])};

  auto chain = service.query(fmt::format(
      "MATCH path = (start {{name: '{}'}})-[:CALLS*1..5]->(called) RETURN called.name, called.file_path, "
      "called.start_line, labels(called), called.framework_role",
      quote_literal(flow.entry->name)));
  if (!chain) return flow;
  for (const ReplyValue& row : reply_rows(*chain)) {
    const auto* hop = row_cells(row, 5);
    if (!hop) continue;
    std::string label = reply_label((*hop)[3]);
    std::string layer = architecture_layer(reply_string((*hop)[4]), label);
    flow.steps.push_back({.name = reply_string((*hop)[0]),
                          .file_path = reply_string((*hop)[1]),
                          .node_type = std::move(label),
                          .layer = std::move(layer),
                          .start_line = reply_i64((*hop)[2])});
  }
  return flow;
}

std::vector<datalog_store::TypeUsage> service_type_users(const GraphServiceStore& service, std::string_view type_name,
                                                         const std::optional<std::string>& usage_kind) {
  const std::string where =
      is_usage_context(usage_kind) ? fmt::format(" WHERE usage.context = '{}'", *usage_kind) : std::string();
  // Implementers and subtypes count as users when no kind is asked for, as
  // the embedded store gives them.
  const bool with_heirs = !usage_kind || *usage_kind == "all";
  auto reply = service.query(fmt::format(
      "MATCH (user)-[usage:{}]->(type {{name: '{}'}}){} RETURN user.name, user.file_path, user.start_line, "
      "labels(user)",
      with_heirs ? "USES_TYPE|EXTENDS|IMPLEMENTS" : "USES_TYPE", quote_literal(type_name), where));
  std::vector<datalog_store::TypeUsage> out;
  if (!reply) return out;
  for (const ReplyValue& row : reply_rows(*reply)) {
    const auto* cells = row_cells(row, 4);
    if (!cells) continue;
    out.push_back({.name = reply_string((*cells)[0]),
                   .file_path = reply_string((*cells)[1]),
                   .kind = reply_label((*cells)[3]),
                   .usage_kind = usage_kind,
                   .start_line = reply_i64((*cells)[2])});
  }
  return out;
}

}  // namespace

base::Result<datalog_store::RouteFlow> Backend::route_trace(std::string_view route,
                                                            const std::optional<std::string>& method) const {
  if (auto* embedded = embedded_store()) return embedded->role_call_chains(route, method);
  if (const auto* service = dynamic_cast<const GraphServiceStore*>(store_.get()))
    return service_route_trace(*service, route, method);
  return datalog_store::RouteFlow{.route = std::string(route), .method = method};
}

base::Result<std::vector<datalog_store::TypeUsage>> Backend::type_users(
    std::string_view type_name, const std::optional<std::string>& usage_kind) const {
  if (auto* embedded = embedded_store()) return embedded->type_usages(type_name, usage_kind);
  if (const auto* service = dynamic_cast<const GraphServiceStore*>(store_.get()))
    return service_type_users(*service, type_name, usage_kind);
  return std::vector<datalog_store::TypeUsage>{};
}

}  // namespace backend
