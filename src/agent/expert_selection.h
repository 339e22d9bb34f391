// Turns a task's domains into the panel of experts that weighs in on it:
// roles match domains through fixed per-role keyword sets and score the
// mean confidence of the domains they match; a strategy trims the sorted
// list; a critic and a synthesizer are added by rule. With the defaults a
// panel holds three to five roles, and the architect stands in (at 0.5)
// when no role scores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "agent/deliberation_records.h"
#include "agent/expert_role.h"

namespace agent {

struct SelectionStrategy {
  enum class Kind { All, TopN, TopThree, MinScore };
  Kind kind = Kind::TopThree;
  size_t n = 0;                  // TopN
  std::uint8_t min_percent = 0;  // MinScore

  static SelectionStrategy all() { return {Kind::All}; }
  static SelectionStrategy top_n(size_t n) { return {Kind::TopN, n}; }
  static SelectionStrategy top_three() { return {Kind::TopThree}; }
  static SelectionStrategy min_score(std::uint8_t percent) { return {Kind::MinScore, 0, percent}; }
};

struct ExpertSelectionConfig {
  std::vector<ExpertRole> available_experts;  // considered in this order
  SelectionStrategy strategy;
  size_t min_experts_for_synthesizer = 2;
  bool include_critic = true;

  // Architect … Documentation, TopThree, 2, with the critic.
  static ExpertSelectionConfig defaults();

  std::vector<ScoredExpert> select_experts(const std::vector<Domain>& domains) const;
};

}  // namespace agent
