// Repository policy rules; see policy_rules.h.
#include "analysis/policy/policy_rules.h"

#include <algorithm>
#include <expected>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "analysis/policy/rule_file.h"
#include "base/json_text.h"
#include "base/text.h"
#include "parse/file_graph.h"
#include "records/toml_adapter.h"

namespace policy {
namespace {

// Blanks around the word are ignored but case counts: " frozen " is known, "Frozen" is not.
std::optional<PolicyKind> kind_of(std::string_view written) {
  const std::string_view kind = base::trim(written);
  if (kind == "frozen") return PolicyKind::Frozen;
  if (kind == "protected") return PolicyKind::Protected;
  if (kind == "approval") return PolicyKind::ApprovalRequired;
  if (kind == "blast_cap") return PolicyKind::BlastCap;
  return std::nullopt;
}

// The rule of one table, or why it is dropped.
std::expected<PolicyRule, std::string> read_rule(const nlohmann::json& table) {
  if (!table.is_object()) return std::unexpected("not a table");
  auto pattern = table.find("pattern");
  if (pattern == table.end() || !pattern->is_string()) return std::unexpected("no pattern");
  const std::string written = pattern->get<std::string>();
  if (base::trim(written).empty()) return std::unexpected("a blank pattern");

  // A missing or non-string kind falls back to Protected, whereas a string that names no known
  // kind drops the whole rule.
  PolicyKind kind = PolicyKind::Protected;
  if (auto found = table.find("kind"); found != table.end() && found->is_string()) {
    const auto known = kind_of(found->get<std::string>());
    if (!known)
      return std::unexpected(fmt::format("{}: unknown kind '{}' (frozen|protected|approval|blast_cap)", written,
                                         found->get<std::string>()));
    kind = *known;
  }
  PolicyRule rule{.pattern = written, .kind = kind};
  // From here on the fields are optional: one of the wrong type is passed over and the rule is
  // kept.
  if (auto note = table.find("note"); note != table.end() && note->is_string()) rule.note = note->get<std::string>();
  if (auto owners = table.find("owners"); owners != table.end() && owners->is_array())
    for (const nlohmann::json& owner : *owners)
      if (owner.is_string()) rule.owners.push_back(owner.get<std::string>());
  // A cap must be a non-negative integer. 20 is stored as it is, while -1, 2.5 or "20" leave
  // max_blast unset, and verdict then prints no limit.
  if (auto cap = table.find("max_blast"); cap != table.end()) {
    if (cap->is_number_unsigned()) rule.max_blast = cap->get<std::uint64_t>();
    else if (cap->is_number_integer() && cap->get<std::int64_t>() >= 0)
      rule.max_blast = static_cast<std::uint64_t>(cap->get<std::int64_t>());
  }
  return rule;
}

// One cache serves the whole process, created on the first call, so every load_rules call goes
// through the same instance.
RootRuleCache<std::vector<PolicyRule>>& rules_cache() {
  static RootRuleCache<std::vector<PolicyRule>> cache;
  return cache;
}

}  // namespace

// These texts are more than display: governed_by_pass builds node ids and edge target names from
// them, so rewording one changes the ids in the graph.
std::string_view display_name(PolicyKind kind) {
  switch (kind) {
    case PolicyKind::Frozen: return "FROZEN";
    case PolicyKind::Protected: return "PROTECTED";
    case PolicyKind::ApprovalRequired: return "APPROVAL REQUIRED";
    case PolicyKind::BlastCap: return "BLAST CAP";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a new kind
  // needs its own case here and in short_name.
  return "PROTECTED";
}

std::string_view short_name(PolicyKind kind) {
  switch (kind) {
    case PolicyKind::Frozen: return "Frozen";
    case PolicyKind::Protected: return "Protected";
    case PolicyKind::ApprovalRequired: return "ApprovalRequired";
    case PolicyKind::BlastCap: return "BlastCap";
  }
  return "Protected";
}

// Invalid TOML costs the whole file, a bad table only its own rule. Of three tables where the
// second has no pattern, rules one and three are kept and the problem reads "rule 2 is ignored: no
// pattern".
RuleFileReading read_rule_file(std::string_view text) {
  RuleFileReading reading;
  auto document = records::toml_document(text);
  if (!document) {
    reading.problems.push_back(fmt::format("not valid TOML ({}), so none of its rules is read", document.error().message()));
    return reading;
  }
  const nlohmann::json value = base::parse_json_or_discarded(document->text());
  if (!value.is_object()) return reading;
  auto tables = value.find("rule");
  if (tables == value.end() || !tables->is_array()) {
    // An empty document is no problem; one with other content but no rule array is reported, since
    // its writer may expect it to have an effect.
    if (!value.empty()) reading.problems.push_back("no [[rule]] tables, so no rule is read");
    return reading;
  }
  std::size_t number = 0;
  for (const nlohmann::json& table : *tables) {
    // Counted before the table is read, dropped ones included, so the number is the table's
    // one-based place in the file.
    ++number;
    auto rule = read_rule(table);
    if (rule) reading.rules.push_back(std::move(*rule));
    else reading.problems.push_back(fmt::format("rule {} is ignored: {}", number, rule.error()));
  }
  return reading;
}

// Drops the problem list; a caller that wants to report ignored rules needs read_rule_file.
std::vector<PolicyRule> parse_rules(std::string_view text) { return read_rule_file(text).rules; }

// Normalises the path itself, so callers may pass it with backslashes or a leading "./". The
// result keeps the order of `rules` and points into that vector, which must outlive it and stay
// unmodified.
std::vector<const PolicyRule*> matching_rules(std::string_view path, const std::vector<PolicyRule>& rules) {
  const std::string normalised = normalize_rule_path(path);
  std::vector<const PolicyRule*> out;
  for (const PolicyRule& rule : rules)
    if (rule.glob.matches(normalised)) out.push_back(&rule);
  return out;
}

// With a frozen rule noted "ask first" and a blast_cap rule of 20 owned by @db, "db/a.sql" gives
// "db/a.sql: FROZEN (ask first); BLAST CAP [max 20 dependents]; approval required from @db".
std::string verdict(std::string_view path, const std::vector<PolicyRule>& rules) {
  const std::vector<const PolicyRule*> matches = matching_rules(path, rules);
  if (matches.empty()) return fmt::format("no policy applies to {}", path);
  std::vector<std::string> parts;
  // Views of the owner strings inside `rules`, valid because the caller's vector lives through the
  // call. Owners are gathered from every matching rule, whatever its kind, each name once in order
  // of first appearance.
  std::vector<std::string_view> approvers;
  for (const PolicyRule* rule : matches) {
    std::string part(display_name(rule->kind));
    if (rule->note) part += fmt::format(" ({})", *rule->note);
    if (rule->kind == PolicyKind::BlastCap && rule->max_blast)
      part += fmt::format(" [max {} dependents]", *rule->max_blast);
    parts.push_back(std::move(part));
    for (const std::string& owner : rule->owners)
      if (std::ranges::find(approvers, owner) == approvers.end()) approvers.push_back(owner);
  }
  std::string out = fmt::format("{}: {}", path, fmt::join(parts, "; "));
  if (!approvers.empty()) out += fmt::format("; approval required from {}", fmt::join(approvers, ", "));
  return out;
}

// A project without a policy file gets an empty list, the same as one whose file yields no rule,
// and problems found while parsing are not passed on.
std::vector<PolicyRule> load_rules(const std::filesystem::path& project_root) {
  return rules_cache().get(project_root, [](const std::filesystem::path& root) {
    const auto file = read_first_rule_file(root, kPolicyCandidates);
    return file ? parse_rules(file->text) : std::vector<PolicyRule>{};
  });
}

std::pair<std::vector<parser::CodeNode>, std::vector<parser::CodeEdge>> governed_by_pass(
    std::string_view file_path, const std::filesystem::path& project_root) {
  // Held in a local for the whole function because `matches` points into it.
  const std::vector<PolicyRule> rules = load_rules(project_root);
  if (rules.empty()) return {};
  const std::vector<const PolicyRule*> matches = matching_rules(file_path, rules);
  if (matches.empty()) return {};
  const std::string file_id = graph::node_id(file_path, parser::NodeKind::File, file_path);
  std::pair<std::vector<parser::CodeNode>, std::vector<parser::CodeEdge>> out;
  for (const PolicyRule* rule : matches) {
    const std::string_view label = display_name(rule->kind);
    parser::CodeNode node;
    node.id = fmt::format("policy:{}:{}", label, rule->pattern);
    node.name = fmt::format("{} [{}]", rule->pattern, label);
    node.node_type = "policy";
    node.file_path = std::string(file_path);
    parser::CodeEdge edge;
    edge.source = file_id;
    edge.target = node.id;
    edge.relation = parser::EdgeRelation::GovernedBy;
    edge.target_name = std::string(label);
    // The node is moved only now, after the edge has copied its id as target.
    out.first.push_back(std::move(node));
    out.second.push_back(std::move(edge));
  }
  return out;
}

}  // namespace policy
