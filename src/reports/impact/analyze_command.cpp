// `cvn analyze --pr`; see analyze_command.h.
#include "reports/impact/analyze_command.h"

#include <system_error>

#include "base/output.h"
#include "index/auto_index.h"
#include "reports/common/project_graph.h"
#include "reports/impact/git_preflight.h"
#include "reports/impact/impact_builder.h"
#include "reports/impact/impact_markdown.h"
#include "workspace/project_config_record.h"

namespace analyze {

namespace fs = std::filesystem;

// The git checks and diffs run before the graph is opened, so a bad ref ends the run before any
// indexing.
base::Status run_pr_report(const PrReportRequest& request) {
  std::error_code error;
  // A path whose lookup fails, say for lack of permission, is reported as missing too.
  if (!fs::exists(request.project, error) || error) return base::fail("path does not exist: {}", request.project.string());
  if (auto ok = check_git_refs(request.project, request.base, request.head); !ok) return ok;
  auto changed = diff_changed_lines(request.project, request.base, request.head);
  if (!changed) return std::unexpected(changed.error());
  // The first map picks the touched symbols; this one tells added from modified where the base
  // revision yields no symbols for the file.
  auto added = diff_changed_lines_filtered(request.project, request.base, request.head);
  if (!added) return std::unexpected(added.error());
  auto paths = git_path_map(request.project);
  if (!paths) return std::unexpected(paths.error());

  auto config = workspace::ProjectConfig::load_or_create(request.project);
  if (!config) return std::unexpected(config.error());
  const auto watch = reports::watch_config_of(request.project, *config);
  auto graph = backend::Backend::connect(config->backend, request.project, watch);
  if (!graph) return std::unexpected(graph.error());
  // A failed indexing only warns, and the report is built from whatever the graph already holds.
  if (auto indexed = backend::auto_index(*graph, watch); !indexed)
    base::eprint("Warning: project indexing failed: {}\n", indexed.error().one_line());

  // With structural_only false, run_analyze also asks the graph for callers, impact and route
  // traces.
  ImpactOptions options{.project = request.project,
                        .base = request.base,
                        .head = request.head,
                        .max_callers = request.max_callers,
                        .impact_depth = request.impact_depth,
                        .structural_only = false,
                        .path_map = *paths};
  auto report = run_analyze(options, *graph, *changed, *added);
  if (!report) return std::unexpected(report.error());
  // Reached only with a complete report, so a failed run writes none of it to standard output.
  base::write_stdout((request.markdown ? render_impact_markdown(*report) : report->to_json()) + "\n");
  return {};
}

}  // namespace analyze
