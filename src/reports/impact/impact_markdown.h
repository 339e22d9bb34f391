// The Markdown form of an impact report, meant for a pull-request comment:
// fixed headings and a fixed cut-off per list. Pure.
#pragma once

#include <string>

#include "reports/impact_report.h"

namespace analyze {

// The text without the command's final extra line feed.
std::string render_impact_markdown(const ImpactReport& report);

}  // namespace analyze
