/*
 * Scores each available role by the domains that match its keywords, sorts the results, lets the
 * strategy cut the list, and only then appends the critic and the synthesizer. The two additions
 * therefore bypass the strategy's limit. The result depends on the config and the domains alone,
 * since the only shared state is constant keyword tables.
 */
#include "agent/expert_selection.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace agent {
namespace {

using Kind = ExpertRole::Kind;

// Kinds without a row, such as Critic and Synthesizer, get the shared empty list, which
// select_experts skips, so they never earn a score. Both returned objects are static, so the
// reference outlives the call.
const std::vector<std::string_view>& keyword_set(Kind kind) {
  static const std::map<Kind, std::vector<std::string_view>> sets{
      {Kind::Architect, {"architecture", "design", "patterns", "scalability", "structure"}},
      {Kind::Security, {"security", "auth", "encryption", "vulnerabilities", "access"}},
      {Kind::Database, {"database", "sql", "queries", "schema", "migration", "orm"}},
      {Kind::Api, {"api", "rest", "graphql", "endpoints", "http", "grpc"}},
      {Kind::Performance, {"performance", "optimization", "speed", "memory", "cache"}},
      {Kind::Testing, {"test", "testing", "unit", "integration", "e2e", "coverage"}},
      {Kind::DevOps, {"deploy", "ci", "cd", "docker", "kubernetes", "infrastructure"}},
      {Kind::UiUx, {"ui", "ux", "frontend", "design", "accessibility", "component"}},
      {Kind::CodeReview, {"review", "quality", "refactor", "clean", "maintainability"}},
      {Kind::Documentation, {"docs", "documentation", "readme", "api-docs", "comments"}},
  };
  static const std::vector<std::string_view> none;
  auto found = sets.find(kind);
  return found == sets.end() ? none : found->second;
}

bool has_kind(const std::vector<ScoredExpert>& list, Kind kind) {
  return std::any_of(list.begin(), list.end(), [&](const ScoredExpert& e) { return e.role.kind == kind; });
}

}  // namespace

ExpertSelectionConfig ExpertSelectionConfig::defaults() {
  ExpertSelectionConfig config;
  for (Kind kind : {Kind::Architect, Kind::Security, Kind::Database, Kind::Api, Kind::Performance, Kind::Testing,
                    Kind::DevOps, Kind::UiUx, Kind::CodeReview, Kind::Documentation})
    config.available_experts.push_back(ExpertRole::of(kind));
  return config;
}

std::vector<ScoredExpert> ExpertSelectionConfig::select_experts(const std::vector<Domain>& domains) const {
  std::vector<ScoredExpert> scored;
  for (const ExpertRole& role : available_experts) {
    const auto& set = keyword_set(role.kind);
    if (domains.empty() || set.empty()) continue;
    float sum = 0.0f;
    size_t count = 0;
    for (const Domain& domain : domains) {
      // The whole name must match exactly, case included: "auth" counts for Security,
      // "authentication" for no role.
      if (std::find(set.begin(), set.end(), domain.name) == set.end()) continue;
      sum += domain.confidence;
      ++count;
    }
    // A mean, so extra matches do not raise a score by themselves: security at 0.9 and auth at 0.7
    // give 0.8, below a role with one match at 0.85. Roles without a match are dropped, not scored
    // 0.
    if (count > 0) scored.push_back(ScoredExpert{role, sum / static_cast<float>(count)});
  }
  // Stable, so roles with equal scores keep the order of available_experts, which decides who
  // survives a cut.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const ScoredExpert& a, const ScoredExpert& b) { return a.score > b.score; });

  std::vector<ScoredExpert> panel;
  switch (strategy.kind) {
    case SelectionStrategy::Kind::All: panel = scored; break;
    case SelectionStrategy::Kind::TopN:
      // The min keeps the end iterator inside the list when n exceeds the number of scored roles.
      panel.assign(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(std::min(strategy.n, scored.size())));
      break;
    case SelectionStrategy::Kind::TopThree:
      if (scored.empty())
        panel.push_back(ScoredExpert{ExpertRole::of(Kind::Architect), 0.5f});
      else
        panel.assign(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(3, scored.size())));
      break;
    case SelectionStrategy::Kind::MinScore: {
      const float floor = static_cast<float>(strategy.min_percent) / 100.0f;
      for (const auto& entry : scored)
        if (entry.score >= floor) panel.push_back(entry);
      break;
    }
  }
  if (include_critic && !has_kind(panel, Kind::Critic)) panel.push_back(ScoredExpert{ExpertRole::of(Kind::Critic), 1.0f});
  // Counts the critic added just above: with the defaults, one matching role plus the critic makes
  // 2 and brings in the synthesizer.
  if (panel.size() >= min_experts_for_synthesizer && !has_kind(panel, Kind::Synthesizer))
    panel.push_back(ScoredExpert{ExpertRole::of(Kind::Synthesizer), 1.0f});
  return panel;
}

}  // namespace agent
