// See template_records.h.
#include "remote/template_records.h"

#include <fmt/format.h>

namespace remote {

// Reads the console's parsed template into typed records and turns the check's results back into
// JSON, with the record schemas deciding key names, defaults and which absent fields are left out.
// The two violation builders copy roles and relation from the expectation or rule that was broken,
// and the list functions convert element by element in the order given.
base::Result<TemplateSpec> read_template_spec(const nlohmann::json& spec) {
  return records::from_value<TemplateSpec>(spec);
}

TemplateViolation missing_edge_violation(const EdgeExpectation& expected, std::uint64_t found) {
  TemplateViolation v;
  // An expectation carries no id, so one is made from its ends and relation: CALLS from ui to db
  // gives "missing-edge:ui->db:CALLS".
  v.rule_id = fmt::format("missing-edge:{}->{}:{}", expected.from, expected.to, expected.kind);
  v.severity = "medium";
  v.kind = "missing_edge";
  v.from_role = expected.from;
  v.to_role = expected.to;
  v.edge_kind = expected.kind;
  v.message = fmt::format("Expected at least {} {} edge(s) from '{}' to '{}'; found {}.", expected.min, expected.kind,
                          expected.from, expected.to, found);
  return v;
}

TemplateViolation forbidden_edge_violation(const RuleDef& rule, std::string edge_kind,
                                           std::optional<std::string> from_node,
                                           std::optional<std::string> to_node) {
  TemplateViolation v;
  v.rule_id = rule.id;
  v.severity = rule.severity;
  v.kind = "forbidden_edge";
  v.from_role = rule.violation.edge.from;
  v.to_role = rule.violation.edge.to;
  v.message = rule.message.empty()
                  ? fmt::format("Forbidden {} edge from '{}' to '{}'.", edge_kind, v.from_role, v.to_role)
                  : rule.message;
  // Must stay after the message is built, since the default message still reads edge_kind.
  v.edge_kind = std::move(edge_kind);
  v.from_node = std::move(from_node);
  v.to_node = std::move(to_node);
  return v;
}

nlohmann::json violation_value(const TemplateViolation& violation) { return records::to_value(violation); }

nlohmann::json plan_value(const PlanDef& plan) { return records::to_value(plan); }

nlohmann::json violation_list_value(const std::vector<TemplateViolation>& violations) {
  // Starting from an explicit array makes an empty list come out as [] rather than null.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& v : violations) list.push_back(violation_value(v));
  return list;
}

nlohmann::json plan_list_value(const std::vector<PlanDef>& plans) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& p : plans) list.push_back(plan_value(p));
  return list;
}

}  // namespace remote
