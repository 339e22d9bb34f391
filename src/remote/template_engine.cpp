// See template_engine.h.
#include "remote/template_engine.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <optional>
#include <tuple>
#include <unordered_map>

#include "base/text.h"
#include "remote/console_graph.h"

namespace template_engine {
namespace {

using remote::MatchClause;
using remote::RoleDef;
using remote::TemplateSpec;
using remote::TemplateViolation;

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && base::ascii_lower(a) == base::ascii_lower(b);
}

std::string with_slashes(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool has_import_members(const RoleDef& role) {
  return role.match.imported_by_role.has_value() || role.match.not_imported_by_role.has_value();
}

// Each role's expression, compiled once. Kept per role rather than per id,
// so two roles that share an id keep their own expressions.
struct RoleExpression {
  std::unique_ptr<re2::RE2> compiled;  // null when absent or refused: the role then matches nothing
};

std::vector<RoleExpression> compile_expressions(const TemplateSpec& spec, std::vector<std::string>& errors) {
  std::vector<RoleExpression> expressions(spec.roles.size());
  re2::RE2::Options options;
  options.set_log_errors(false);
  for (std::size_t i = 0; i < spec.roles.size(); ++i) {
    const RoleDef& role = spec.roles[i];
    if (!role.match.path_matches) continue;
    auto compiled = std::make_unique<re2::RE2>(*role.match.path_matches, options);
    if (!compiled->ok()) {
      errors.push_back(fmt::format("role '{}': invalid path_matches regex: {}", role.id, compiled->error()));
      continue;
    }
    expressions[i].compiled = std::move(compiled);
  }
  return expressions;
}

// (from role, to role, relation as stored) and the edges of that pairing.
using GroupKey = std::tuple<std::string, std::string, std::string>;
struct RoleGroup {
  std::uint64_t count = 0;
  std::vector<std::pair<std::string_view, std::string_view>> edges;  // (from node, to node), in row order
};

class RoleAssignment {
 public:
  explicit RoleAssignment(const TemplateSpec& spec, std::vector<RoleExpression> expressions)
      : spec_(spec), expressions_(std::move(expressions)) {}

  const std::string* role_of(std::string_view node_id) const {
    auto found = roles_.find(node_id);
    return found == roles_.end() ? nullptr : &found->second;
  }

  void assign(const backend::NodeRow& node, bool import_pass,
              const std::unordered_map<std::string_view, std::vector<std::string_view>>& importers) {
    if (roles_.contains(node.id)) return;
    for (std::size_t i = 0; i < spec_.roles.size(); ++i) {
      const RoleDef& role = spec_.roles[i];
      if (has_import_members(role) != import_pass) continue;
      if (!clause_matches(role.match, node.node_type, node.file_path, expressions_[i].compiled.get())) continue;
      if (import_pass && !importers_fit(role.match, node.id, importers)) continue;
      roles_.emplace(node.id, role.id);
      members_[role.id].push_back(node.id);
      return;
    }
  }

  const RoleMembers& members() const { return members_; }
  std::map<std::string, std::string> roles() const { return {roles_.begin(), roles_.end()}; }

 private:
  bool importers_fit(const MatchClause& clause, std::string_view node_id,
                     const std::unordered_map<std::string_view, std::vector<std::string_view>>& importers) const {
    static const std::vector<std::string_view> kNone;
    auto found = importers.find(node_id);
    const auto& list = found == importers.end() ? kNone : found->second;
    auto some_importer_has = [&](const std::string& role_id) {
      for (std::string_view importer : list)
        if (const std::string* role = role_of(importer); role && *role == role_id) return true;
      return false;
    };
    if (clause.imported_by_role && !some_importer_has(*clause.imported_by_role)) return false;
    if (clause.not_imported_by_role && some_importer_has(*clause.not_imported_by_role)) return false;
    return true;
  }

  const TemplateSpec& spec_;
  std::vector<RoleExpression> expressions_;
  std::unordered_map<std::string_view, std::string> roles_;  // keys view the node rows
  RoleMembers members_;
};

}  // namespace

bool clause_matches(const MatchClause& clause, std::string_view kind, std::string_view path,
                    const re2::RE2* path_expression) {
  if (!clause.kind && clause.path_starts_with.empty() && !clause.path_matches && !clause.imported_by_role &&
      !clause.not_imported_by_role)
    return false;
  if (clause.kind && !equal_ignoring_ascii_case(kind, *clause.kind)) return false;
  if (!clause.path_starts_with.empty()) {
    const std::string slashed = with_slashes(path);
    bool any = false;
    for (const std::string& prefix : clause.path_starts_with) any = any || slashed.starts_with(with_slashes(prefix));
    if (!any) return false;
  }
  if (clause.path_matches) {
    if (!path_expression) return false;
    if (!re2::RE2::PartialMatch(re2::StringPiece(path.data(), path.size()), *path_expression)) return false;
  }
  return true;
}

bool plan_condition_holds(std::string_view when, const RoleMembers& members,
                          const std::vector<TemplateViolation>& violations) {
  const std::string w = base::ascii_lower(base::trim(when));
  auto rest = [&](std::string_view prefix) { return std::string(base::trim(std::string_view(w).substr(prefix.size()))); };
  // Role ids are matched in the condition's lower-cased form, byte for byte.
  auto taken = [&](const std::string& role) {
    auto found = members.find(role);
    return found != members.end() && !found->second.empty();
  };
  if (w.empty()) return true;
  if (w == "any violation") return !violations.empty();
  if (w.starts_with("no node has role ")) return !taken(rest("no node has role "));
  if (w.starts_with("any node has role ")) return taken(rest("any node has role "));
  if (w.starts_with("violation ")) {
    const std::string id = rest("violation ");
    for (const auto& violation : violations)
      if (equal_ignoring_ascii_case(violation.rule_id, id)) return true;
    return false;
  }
  return false;
}

TemplateAnalysis analyze(const TemplateSpec& spec, const std::vector<backend::NodeRow>& nodes,
                         const std::vector<backend::EdgeRow>& edges) {
  TemplateAnalysis analysis;
  analysis.node_count = nodes.size();
  analysis.edge_count = edges.size();
  RoleAssignment assignment(spec, compile_expressions(spec, analysis.errors));

  std::unordered_map<std::string_view, std::vector<std::string_view>> importers;
  for (const auto& edge : edges)
    if (equal_ignoring_ascii_case(edge.relation, "imports")) importers[edge.target].push_back(edge.source);
  for (const auto& node : nodes) assignment.assign(node, false, importers);
  // One pass only: a node sees the import roles taken before it in row order.
  for (const auto& node : nodes) assignment.assign(node, true, importers);

  std::map<GroupKey, RoleGroup> groups;
  for (const auto& edge : edges) {
    const std::string* from = assignment.role_of(edge.source);
    const std::string* to = assignment.role_of(edge.target);
    if (!from || !to) continue;
    RoleGroup& group = groups[GroupKey{*from, *to, edge.relation}];
    ++group.count;
    group.edges.emplace_back(edge.source, edge.target);
  }

  for (const auto& expected : spec.edges) {
    if (expected.min == 0) continue;
    auto found = groups.find(GroupKey{expected.from, expected.to, expected.kind});
    const std::uint64_t count = found == groups.end() ? 0 : found->second.count;
    if (count < expected.min && analysis.violations.size() < kMaxViolations)
      analysis.violations.push_back(remote::missing_edge_violation(expected, count));
  }

  for (const auto& rule : spec.rules) {
    const remote::EdgeFilter& filter = rule.violation.edge;
    for (auto at = groups.lower_bound(GroupKey{filter.from, filter.to, ""}); at != groups.end(); ++at) {
      const auto& [from_role, to_role, relation] = at->first;
      if (from_role != filter.from || to_role != filter.to) break;
      if (filter.kind && !equal_ignoring_ascii_case(relation, *filter.kind)) continue;
      for (const auto& [from_node, to_node] : at->second.edges) {
        if (analysis.violations.size() >= kMaxViolations) break;
        analysis.violations.push_back(
            remote::forbidden_edge_violation(rule, relation, std::string(from_node), std::string(to_node)));
      }
    }
  }

  for (const auto& plan : spec.plans)
    if (plan_condition_holds(plan.when, assignment.members(), analysis.violations)) analysis.plans.push_back(plan);
  analysis.roles = assignment.roles();
  return analysis;
}

nlohmann::json analysis_frame(const std::string& id, const TemplateAnalysis& analysis) {
  nlohmann::json roles = nlohmann::json::object();
  for (const auto& [node, role] : analysis.roles) roles[node] = role;
  return nlohmann::json{{"type", "template_analysis"},
                        {"id", id},
                        {"roles", std::move(roles)},
                        {"violations", remote::violation_list_value(analysis.violations)},
                        {"plans", remote::plan_list_value(analysis.plans)},
                        {"errors", analysis.errors},
                        {"node_count", analysis.node_count},
                        {"edge_count", analysis.edge_count}};
}

}  // namespace template_engine

namespace agent {

nlohmann::json template_analysis(const std::shared_ptr<mcp::McpServerState>& state, const std::string& id,
                                 const nlohmann::json& spec) {
  auto read = remote::read_template_spec(spec);
  if (!read) {
    template_engine::TemplateAnalysis failed;
    failed.errors.push_back("invalid template spec: " + read.error().message());
    return template_engine::analysis_frame(id, failed);
  }
  // Query failures are not reported: the analysis runs on what was read.
  ConsoleGraph graph = read_console_graph(*state);
  return template_engine::analysis_frame(id, template_engine::analyze(*read, graph.nodes, graph.edges));
}

}  // namespace agent
