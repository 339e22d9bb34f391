// The impact report builder: two changed-line maps and the project's graph
// in, one ImpactReport out. It finds the tracked symbols whose line span
// the change touched, tells added from modified ones, asks the graph for
// their callers and reach, and adds the project-wide facts (risk, test gap,
// breaking changes, route traces, custom rules, counts, summary).
//
// Only the node query is fatal; every secondary fact that fails is left
// empty. Runs on the calling thread; every graph query is awaited before
// the next.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analysis/diff/changed_lines.h"
#include "backend/backend.h"
#include "base/error.h"
#include "reports/impact/impact_options.h"
#include "reports/impact_report.h"

namespace analyze {

// "ENUM", "TYPE", "CLASS", "TRAIT", "METHOD", "STRUCT", "FUNCTION", "INTERFACE".
bool is_tracked_kind(std::string_view label);
// The tracked kinds that earn "type-shape-change" (all but "TRAIT").
bool is_type_shape_kind(std::string_view label);

// `path` without the project directory as a leading prefix (whole
// components), else without a leading "." component, else unchanged.
std::string relative_path(std::string_view path, const std::filesystem::path& project_dir);

// The stored paths of the nodes that lie in test files.
std::unordered_set<std::string> test_file_set(const std::vector<backend::NodeRow>& nodes);

base::Result<ImpactReport> run_analyze(const ImpactOptions& options, const backend::Backend& backend,
                                       const ChangedLineMap& changed, const ChangedLineMap& added);
// The same over the graph's nodes read by the caller (`backend.all_nodes()`
// of the graph as it stands): a narration builds one report per chapter of
// an unchanging graph, and reading every node again for each chapter cost
// most of its time.
base::Result<ImpactReport> run_analyze(const ImpactOptions& options, const backend::Backend& backend,
                                       const ChangedLineMap& changed, const ChangedLineMap& added,
                                       const std::vector<backend::NodeRow>& graph_nodes);

}  // namespace analyze
