// The linking run's line; see link_report.h.
#include "index/link_report.h"

#include <fmt/format.h>

namespace indexing {

// Adds both counts and words the sum as one line: 3 edges from the run and 2 from file writes
// start it with "5 edges created (2 as their files were written)".
std::string call_resolution_line(const backend::CallLinkCounts& run, const backend::CallLinkCounts& with_files) {
  backend::CallLinkCounts all = run;
  all += with_files;
  // This early return leaves out the already-linked and removed parts.
  if (!all.ran) return "Cross-file call resolution: 0 edges created (no caller was due: their links were made before)";
  std::string line = fmt::format("Cross-file call resolution: {} edges created", all.created);
  if (with_files.created > 0) line += fmt::format(" ({} as their files were written)", with_files.created);
  line += fmt::format(", {} already linked", all.already_linked);
  if (all.removed > 0) line += fmt::format(", {} removed", all.removed);
  return line;
}

}  // namespace indexing
