// Matching rules against touched symbols; see rule_matcher.h.
#include "reports/rule_matcher.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include <re2/re2.h>
#include <spdlog/spdlog.h>

namespace custom_rules {
namespace {

// Turns a rule set and a list of symbol facts into sorted violations. For each rule match_rules
// compiles the two optional patterns, then runs holds on every fact, and each pair that passes
// becomes a violation with its own copies of the texts. A pattern that fails to compile drops its
// rule before any fact is tested. The helpers keep no state between calls.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// An absent threshold passes, so it has the same effect as {min: 0}.
bool at_least(const std::optional<reports::CountThreshold>& threshold, std::uint64_t count) {
  return !threshold || threshold->met_by(count);
}

// The compiled pattern (null when the rule sets none), or nothing after a
// warning naming the rule.
std::optional<std::unique_ptr<RE2>> compile_or_warn(const reports::Rule& rule,
                                                    const std::optional<std::string>& pattern,
                                                    std::string_view what) {
  // Success with a null pointer means there is nothing to match; nullopt means the pattern is bad.
  // Callers must test the optional before using the pointer.
  if (!pattern) return std::unique_ptr<RE2>();
  RE2::Options options;
  // Stops RE2 from logging the failure itself, since the warning below already reports it with the
  // rule's id.
  options.set_log_errors(false);
  auto regex = std::make_unique<RE2>(*pattern, options);
  if (!regex->ok()) {
    spdlog::warn("skipping rule: invalid {} regex rule={} error={}", what, rule.id, regex->error());
    return std::nullopt;
  }
  return regex;
}

bool holds(const reports::RuleWhen& when, const RE2* symbol_regex, const RE2* file_regex,
           const analyze::RuleFacts& f) {
  // The conditions are joined by AND and absent ones are passed over, so a rule with an empty
  // `when` matches every symbol.
  if (symbol_regex && !RE2::PartialMatch(f.name, *symbol_regex)) return false;
  if (file_regex && !RE2::PartialMatch(f.file, *file_regex)) return false;
  if (when.kind && !equal_ignoring_ascii_case(*when.kind, f.kind)) return false;
  if (when.is_new && *when.is_new != f.is_new) return false;
  // The two flags have opposite senses, so equal values are the mismatch: missing_tests true with
  // has_tests true fails.
  if (when.missing_tests && *when.missing_tests == f.has_tests) return false;
  if (when.has_callers && !when.has_callers->met_by(f.caller_count)) return false;
  if (when.signature_changed && *when.signature_changed != f.type_shape_change) return false;
  if (!at_least(when.impact_direct, f.direct)) return false;
  if (!at_least(when.impact_transitive, f.transitive)) return false;
  if (!at_least(when.impact_files, f.files_affected)) return false;
  if (when.risk_tag) {
    if (f.risk_tags == nullptr) return false;
    // Tags are compared exactly, including case, unlike `kind`.
    if (std::find(f.risk_tags->begin(), f.risk_tags->end(), *when.risk_tag) == f.risk_tags->end()) return false;
  }
  return true;
}

}  // namespace

std::vector<reports::RuleViolation> match_rules(const reports::RuleSet& rules,
                                                const std::vector<analyze::RuleFacts>& facts) {
  std::vector<reports::RuleViolation> violations;
  for (const auto& rule : rules.rules) {
    // Compiled once per rule, outside the loop over facts.
    auto symbol_regex = compile_or_warn(rule, rule.when.symbol_matches, "symbol_matches");
    if (!symbol_regex) continue;
    auto file_regex = compile_or_warn(rule, rule.when.file_matches, "file_matches");
    if (!file_regex) continue;
    for (const auto& f : facts) {
      if (!holds(rule.when, symbol_regex->get(), file_regex->get(), f)) continue;
      violations.push_back(reports::RuleViolation{rule.id, rule.level, rule.message, std::string(f.name),
                                                  std::string(f.file), f.line});
    }
  }
  // Levels compare with > because Error is the largest enumerator, so errors come first. Pairs
  // equal in all four keys keep the order of `facts`.
  std::stable_sort(violations.begin(), violations.end(), [](const auto& a, const auto& b) {
    if (a.level != b.level) return a.level > b.level;
    if (a.rule_id != b.rule_id) return a.rule_id < b.rule_id;
    if (a.file != b.file) return a.file < b.file;
    return a.line < b.line;
  });
  return violations;
}

}  // namespace custom_rules
