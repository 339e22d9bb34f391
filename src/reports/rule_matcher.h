// Matching a project's rules (rule_file_records.h) against the symbols a
// change touched. The one matcher of the program: the impact report and any
// other reader of `.corvane/rules.yml` use it.
//
// The patterns come from the repository, so they are compiled with RE2
// (linear time): a hostile pattern cannot stall a CI job. An invalid
// pattern skips only its own rule, with a warning. Pure apart from the log
// lines; safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "reports/rule_file_records.h"
#include "reports/rule_violation_record.h"

namespace analyze {

// One touched symbol as the rules see it; the texts are borrowed from the
// symbol, which must outlive the facts.
struct RuleFacts {
  std::string_view name;
  std::string_view kind;
  std::string_view file;  // relative to the project, as the report shows it
  const std::vector<std::string>* risk_tags = nullptr;
  std::uint64_t caller_count = 0;
  std::uint64_t direct = 0;
  std::uint64_t transitive = 0;
  std::uint64_t files_affected = 0;
  std::uint32_t line = 0;
  bool is_new = false;
  bool has_tests = false;
  bool type_shape_change = false;
};

}  // namespace analyze

namespace custom_rules {

// Every (rule, symbol) pair whose conditions all hold gives one violation;
// the list is sorted stably by level (error first), rule id, file, line.
std::vector<reports::RuleViolation> match_rules(const reports::RuleSet& rules,
                                                const std::vector<analyze::RuleFacts>& facts);

}  // namespace custom_rules
