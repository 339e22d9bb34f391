// Risk, test gap and custom rules of the impact report; see risk_and_rules.h.
#include "reports/impact/risk_and_rules.h"

#include <algorithm>

#include <fmt/format.h>

#include "reports/impact/impact_builder.h"
#include "reports/rule_file_records.h"

namespace analyze {

namespace {

// Tags are matched by their exact text, so a tag spelled differently where it is set would
// silently stop counting here.
bool has_tag(const TouchedSymbol& symbol, std::string_view tag) {
  return std::find(symbol.risk_tags.begin(), symbol.risk_tags.end(), tag) != symbol.risk_tags.end();
}

constexpr size_t kMaxReasons = 5;
constexpr size_t kMaxNewGapItems = 10;

TestGapItem gap_item(const TouchedSymbol& s) { return {s.name, s.kind, s.file, s.line, s.status}; }

}  // namespace

// Adds up points over all symbols and maps the sum to a level: 0 or 1 is low, 2 to 4 medium, 5 and
// more high. A hot-path symbol with 25 transitive callers scores 3 + 1 = 4, medium; one type-shape
// change elsewhere brings the sum to 6, high. An empty list gives low without reasons.
RiskAssessment risk_level(const std::vector<TouchedSymbol>& touched) {
  std::uint64_t points = 0;
  RiskAssessment risk;
  for (const auto& s : touched) {
    if (has_tag(s, "hot-path")) {
      points += 3;
      risk.reasons.push_back(fmt::format("{} has {} callers (hot path)", s.name, s.caller_count));
    }
    // A new untested symbol counts only if something calls it, directly or transitively.
    if (has_tag(s, "new-untested") && (s.caller_count > 0 || s.impact.transitive > 0)) {
      points += 2;
      risk.reasons.push_back(fmt::format("{} is new and has no tests", s.name));
    }
    if (has_tag(s, "type-shape-change")) {
      points += 2;
      risk.reasons.push_back(fmt::format("{} ({}) is a type-shape change", s.name, s.kind));
    }
    if (s.impact.transitive >= 20) {
      points += 1;
      risk.reasons.push_back(fmt::format("{} affects {} transitive callers", s.name, s.impact.transitive));
    }
  }
  risk.level = points < 2 ? "low" : points < 5 ? "medium" : "high";
  // The cut comes after the scoring, so symbols whose reasons are dropped still raise the level.
  // The reasons kept are the first five in the order of the touched symbols, not the heaviest.
  if (risk.reasons.size() > kMaxReasons) risk.reasons.resize(kMaxReasons);
  return risk;
}

// Splits the untested symbols of tracked kinds into new ones and the rest, each sorted by falling
// caller count. With 4 new and 9 others the totals are 13 and 4, and the items are the 4 new ones
// followed by the 6 most-called others.
TestGap test_gap(const std::vector<TouchedSymbol>& touched) {
  // Pointers into the argument: sorting moves no symbol records, and the list must stay unchanged
  // until the items are copied out.
  std::vector<const TouchedSymbol*> fresh;
  std::vector<const TouchedSymbol*> other;
  for (const auto& s : touched) {
    if (s.has_tests || !is_tracked_kind(s.kind)) continue;
    (s.status == "added" ? fresh : other).push_back(&s);
  }
  auto by_callers = [](const TouchedSymbol* a, const TouchedSymbol* b) { return a->caller_count > b->caller_count; };
  // A stable sort keeps symbols with equal caller counts in their input order, so the same input
  // gives the same report.
  std::stable_sort(fresh.begin(), fresh.end(), by_callers);
  std::stable_sort(other.begin(), other.end(), by_callers);
  TestGap gap;
  gap.total_untested = fresh.size() + other.size();
  gap.new_untested = fresh.size();
  for (size_t i = 0; i < fresh.size() && i < kMaxNewGapItems; ++i) gap.items.push_back(gap_item(*fresh[i]));
  for (const auto* s : other) gap.items.push_back(gap_item(*s));
  // The record holds at most ten items.
  if (gap.items.size() > kMaxNewGapItems) gap.items.resize(kMaxNewGapItems);
  return gap;
}

std::vector<RuleFacts> rule_facts(const std::vector<TouchedSymbol>& touched) {
  std::vector<RuleFacts> facts;
  facts.reserve(touched.size());
  for (const auto& s : touched) {
    facts.push_back(RuleFacts{.name = s.name,
                              .kind = s.kind,
                              .file = s.file,
                              .risk_tags = &s.risk_tags,
                              .caller_count = s.caller_count,
                              .direct = s.impact.direct,
                              .transitive = s.impact.transitive,
                              .files_affected = s.impact.files_affected,
                              .line = s.line,
                              .is_new = s.status == "added",
                              .has_tests = s.has_tests,
                              .type_shape_change = has_tag(s, "type-shape-change")});
  }
  return facts;
}

std::vector<RuleViolation> check_custom_rules(const std::filesystem::path& project_dir,
                                              const std::vector<TouchedSymbol>& touched) {
  // Three outcomes share this value: an error, success without a rule set, and success with one.
  // Hence the two checks below and the double dereference.
  auto loaded = reports::load_rule_set(project_dir);
  if (!loaded) {
    return {RuleViolation{"cvn:rules-parse-error", RuleLevel::Warning,
                          fmt::format(".corvane/rules.yml could not be parsed: {}", loaded.error().message()), "",
                          ".corvane/rules.yml", 0}};
  }
  if (!*loaded) return {};
  // The facts are a temporary that lives until the matcher returns, and the symbols they borrow
  // from belong to the caller.
  return custom_rules::match_rules(**loaded, rule_facts(touched));
}

}  // namespace analyze
