// The text form of taint leads shown to agents: one line per lead and a
// reminder that the leads are heuristic.
#pragma once

#include <string>
#include <vector>

#include "analysis/taint/taint_analysis.h"

namespace taint {

std::string format_leads(const std::vector<TaintFinding>& findings);

}  // namespace taint
