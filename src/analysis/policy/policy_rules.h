// Repository policy: the governance rules a project declares in a small
// TOML file ("[[rule]]" tables of pattern, kind, note, owners, max_blast),
// the verdict text for one path, and the index pass that ties each governed
// file to a `policy` node with a GOVERNED_BY edge.
//
// The rules are reported, never enforced: nothing here refuses an edit or
// counts dependents. Parsing never fails; a file that is not TOML, or has no
// rule array, gives no rules (and `read_rule_file` says so). Pure apart from `load_rules` and
// `governed_by_pass`, which read the file once per root into a process-wide
// cache (see rule_file.h). Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/policy/path_glob.h"
#include "parse/code_records.h"

namespace policy {

enum class PolicyKind { Frozen, Protected, ApprovalRequired, BlastCap };

// "FROZEN", "PROTECTED", "APPROVAL REQUIRED", "BLAST CAP" (verdicts, graph).
std::string_view display_name(PolicyKind kind);
// "Frozen", "Protected", "ApprovalRequired", "BlastCap" (the rule list).
std::string_view short_name(PolicyKind kind);

struct PolicyRule {
  std::string pattern;  // as written, untrimmed
  PolicyKind kind = PolicyKind::Protected;
  std::optional<std::string> note;
  std::vector<std::string> owners;
  std::optional<std::uint64_t> max_blast;
  PathGlob glob{pattern};  // the pattern, compiled once
};

// Where a policy file is looked for, in order, relative to the root.
inline constexpr std::string_view kPolicyCandidates[] = {".cvn/policy.toml", "corvane.policy.toml",
                                                        ".github/policy.toml"};

std::vector<PolicyRule> parse_rules(std::string_view text);

// The rules, and why any part of the file gives none: the file is not
// TOML, holds no rule array, or a rule is dropped (no pattern, an unknown
// kind such as "freeze"). A governance answer that silently leaves a rule
// out would call a path the owner froze unprotected.
struct RuleFileReading {
  std::vector<PolicyRule> rules;
  std::vector<std::string> problems;
};
RuleFileReading read_rule_file(std::string_view text);

// The rules whose pattern matches the path (normalised first), in rule
// order.
std::vector<const PolicyRule*> matching_rules(std::string_view path, const std::vector<PolicyRule>& rules);

// One line without a line end: "no policy applies to {path}", or
// "{path}: {labels}" with the approvers appended. The path is shown as
// given.
std::string verdict(std::string_view path, const std::vector<PolicyRule>& rules);

// The root's rules, read once per process (see rule_file.h).
std::vector<PolicyRule> load_rules(const std::filesystem::path& project_root);

// For the indexing road: one `policy` node and one GOVERNED_BY edge from
// the file's FILE node per rule governing `file_path` (the FILE node's own
// path, "./src/a.rs").
std::pair<std::vector<parser::CodeNode>, std::vector<parser::CodeEdge>> governed_by_pass(
    std::string_view file_path, const std::filesystem::path& project_root);

}  // namespace policy
