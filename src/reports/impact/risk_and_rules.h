// The judgements of the impact report that look only at the touched
// symbols: the base risk level with its reasons, the changed symbols that
// lack tests, and the project's custom rules (`.corvane/rules.yml`).
// Pure apart from reading the rules file; safe from any thread.
#pragma once

#include <filesystem>
#include <vector>

#include "reports/impact_report.h"
#include "reports/rule_matcher.h"

namespace analyze {

RiskAssessment risk_level(const std::vector<TouchedSymbol>& touched);

TestGap test_gap(const std::vector<TouchedSymbol>& touched);

// The facts the rules are matched against, one per symbol, borrowing its texts.
std::vector<RuleFacts> rule_facts(const std::vector<TouchedSymbol>& touched);

// No rules file: nothing. A file that cannot be read or parsed: the one
// warning "cvn:rules-parse-error". Otherwise the matcher's violations.
// Never fails.
std::vector<RuleViolation> check_custom_rules(const std::filesystem::path& project_dir,
                                              const std::vector<TouchedSymbol>& touched);

}  // namespace analyze
