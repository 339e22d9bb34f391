// Which technical domains a task's own words touch, and how strongly. Eight
// fixed keyword tables; each word of the task's name, description and input
// scores 1.0 for an exact keyword and 0.5 for each keyword it merely
// contains, and a domain's confidence is its score relative to the best
// domain's. Domains under 0.1 of the best are dropped.
//
// Built once per engine; `analyze` does not change it and may run on
// several threads at once.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "agent/deliberation_records.h"
#include "agent/task.h"

namespace agent {

class DomainAnalyzer {
 public:
  DomainAnalyzer();

  // The domains of the task, in no meaningful order (callers treat it as a
  // set); empty when no keyword counts.
  std::vector<Domain> analyze(const AgentTask& task) const;

  float min_confidence() const { return min_confidence_; }

 private:
  std::unordered_map<std::string, std::vector<std::string>> keyword_index_;  // keyword -> domains, table order
  std::vector<std::string> keywords_;  // the distinct keywords, load order
  float min_confidence_ = 0.1f;
};

}  // namespace agent
