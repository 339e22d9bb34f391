// Writing the impact report; see impact_report.h.
#include "reports/impact_report.h"

namespace analyze {

std::string ImpactReport::to_json() const { return records::to_pretty(*this); }

}  // namespace analyze
