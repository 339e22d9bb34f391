// Architecture templates that the console asks the agent to check the code
// graph against: roles (sets of nodes picked by path and kind), edges that
// must exist between roles, rules that forbid edges, and plans to offer;
// and the two records the check answers with, `TemplateViolation` and
// `PlanDef`, both sent as dynamic values (keys sorted).
//
// A template arrives as the free `spec` value of a "template_analyze"
// frame, so it is read from a parsed value: errors carry no position.
// Evaluating a template is the analysis's work, not this file's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/codec.h"

namespace remote {

struct MatchClause {
  std::optional<std::string> kind;
  std::vector<std::string> path_starts_with;
  std::optional<std::string> path_matches;  // a regular expression, checked by the analysis
  std::optional<std::string> imported_by_role;
  std::optional<std::string> not_imported_by_role;

  friend bool operator==(const MatchClause&, const MatchClause&) = default;
};

struct RoleDef {
  std::string id;
  std::string label;
  MatchClause match;
};

struct EdgeExpectation {
  std::string from;
  std::string to;
  std::string kind = "CALLS";
  std::uint32_t min = 1;
};

struct EdgeFilter {
  std::string from;
  std::string to;
  std::optional<std::string> kind;  // none: any relation
};

struct ViolationClause {
  EdgeFilter edge;
};

struct RuleDef {
  std::string id;
  std::string severity = "medium";
  ViolationClause violation;
  std::string message;
};

struct PlanDef {
  std::string id;
  std::string title;
  std::string when;
  std::vector<nlohmann::json> steps;  // carried unchanged
};

struct TemplateSpec {
  std::string slug;
  std::string version;
  std::vector<RoleDef> roles;
  std::vector<EdgeExpectation> edges;
  std::vector<RuleDef> rules;
  std::vector<PlanDef> plans;
};

// The first failure anywhere ends the read; no partial template.
base::Result<TemplateSpec> read_template_spec(const nlohmann::json& spec);

struct TemplateViolation {
  std::string rule_id;
  std::string severity;
  std::string kind;  // "missing_edge" or "forbidden_edge"
  std::string from_role;
  std::string to_role;
  std::string edge_kind;
  std::optional<std::string> from_node;  // left out when none
  std::optional<std::string> to_node;    // left out when none
  std::string message;
};

// An expectation that `found` edges did not meet.
TemplateViolation missing_edge_violation(const EdgeExpectation& expected, std::uint64_t found);
// An edge of relation `edge_kind` that `rule` forbids.
TemplateViolation forbidden_edge_violation(const RuleDef& rule, std::string edge_kind,
                                           std::optional<std::string> from_node,
                                           std::optional<std::string> to_node);

nlohmann::json violation_value(const TemplateViolation& violation);
nlohmann::json plan_value(const PlanDef& plan);  // all four fields
nlohmann::json violation_list_value(const std::vector<TemplateViolation>& violations);
nlohmann::json plan_list_value(const std::vector<PlanDef>& plans);

}  // namespace remote

template <>
struct records::RecordSchema<remote::MatchClause> {
  static constexpr std::string_view name = "MatchClause";
  static auto fields() {
    using R = remote::MatchClause;
    return std::make_tuple(field("kind", &R::kind).defaulted(),
                           field("path_starts_with", &R::path_starts_with).defaulted(),
                           field("path_matches", &R::path_matches).defaulted(),
                           field("imported_by_role", &R::imported_by_role).defaulted(),
                           field("not_imported_by_role", &R::not_imported_by_role).defaulted());
  }
};

template <>
struct records::RecordSchema<remote::RoleDef> {
  static constexpr std::string_view name = "RoleDef";
  static auto fields() {
    using R = remote::RoleDef;
    return std::make_tuple(field("id", &R::id), field("label", &R::label).defaulted(),
                           field("match", &R::match).defaulted());
  }
};

template <>
struct records::RecordSchema<remote::EdgeExpectation> {
  static constexpr std::string_view name = "EdgeExpectation";
  static auto fields() {
    using R = remote::EdgeExpectation;
    return std::make_tuple(field("from", &R::from), field("to", &R::to),
                           field("kind", &R::kind).with_default("CALLS"),
                           field("min", &R::min).with_default(1));
  }
};

template <>
struct records::RecordSchema<remote::EdgeFilter> {
  static constexpr std::string_view name = "EdgeFilter";
  static auto fields() {
    using R = remote::EdgeFilter;
    return std::make_tuple(field("from", &R::from), field("to", &R::to), field("kind", &R::kind).defaulted());
  }
};

template <>
struct records::RecordSchema<remote::ViolationClause> {
  static constexpr std::string_view name = "ViolationClause";
  static auto fields() { return std::make_tuple(field("edge", &remote::ViolationClause::edge)); }
};

template <>
struct records::RecordSchema<remote::RuleDef> {
  static constexpr std::string_view name = "RuleDef";
  static auto fields() {
    using R = remote::RuleDef;
    return std::make_tuple(field("id", &R::id), field("severity", &R::severity).with_default("medium"),
                           field("violation", &R::violation), field("message", &R::message).defaulted());
  }
};

template <>
struct records::RecordSchema<remote::PlanDef> {
  static constexpr std::string_view name = "PlanDef";
  static auto fields() {
    using R = remote::PlanDef;
    return std::make_tuple(field("id", &R::id), field("title", &R::title).defaulted(),
                           field("when", &R::when).defaulted(), field("steps", &R::steps).defaulted());
  }
};

template <>
struct records::RecordSchema<remote::TemplateSpec> {
  static constexpr std::string_view name = "TemplateSpec";
  static auto fields() {
    using R = remote::TemplateSpec;
    return std::make_tuple(field("slug", &R::slug).defaulted(), field("version", &R::version).defaulted(),
                           field("roles", &R::roles).defaulted(), field("edges", &R::edges).defaulted(),
                           field("rules", &R::rules).defaulted(), field("plans", &R::plans).defaulted());
  }
};

template <>
struct records::RecordSchema<remote::TemplateViolation> {
  static constexpr std::string_view name = "TemplateViolation";
  static auto fields() {
    using R = remote::TemplateViolation;
    return std::make_tuple(field("rule_id", &R::rule_id), field("severity", &R::severity), field("kind", &R::kind),
                           field("from_role", &R::from_role), field("to_role", &R::to_role),
                           field("edge_kind", &R::edge_kind),
                           field("from_node", &R::from_node).optional().skip_when_absent(),
                           field("to_node", &R::to_node).optional().skip_when_absent(),
                           field("message", &R::message));
  }
};
