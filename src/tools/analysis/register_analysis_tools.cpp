// Registration of the analysis tools; see register_analysis_tools.h.
#include "tools/analysis/register_analysis_tools.h"

#include "tools/analysis/call_trace.h"
#include "tools/analysis/config_deps.h"
#include "tools/analysis/db_lineage_tool.h"
#include "tools/analysis/dependency_inventory.h"
#include "tools/analysis/governance_tools.h"
#include "tools/analysis/impact.h"
#include "tools/analysis/importers.h"
#include "tools/analysis/infra_coverage.h"
#include "tools/analysis/route_trace.h"
#include "tools/analysis/runtime_signals.h"
#include "tools/analysis/service_map_tool.h"
#include "tools/analysis/taint_audit.h"
#include "tools/analysis/taint_tool.h"
#include "tools/analysis/type_definition.h"
#include "tools/analysis/type_hierarchy_tool.h"
#include "tools/analysis/type_usages_tool.h"

namespace handlers_analysis {

// Binds each analysis tool's public name to the function that answers it; no handler runs here.
// The names are distinct, so the order of the lines carries no meaning. A new tool needs its
// header included above and one line here, with a handler that takes the server state, the JSON
// arguments and the request context and returns a ToolResult. The name is a plain string, so a
// misspelt one still builds.
void register_analysis_tools(mcp::ToolTable& table) {
  table.set_handler("code_impact", handle_code_impact);
  table.set_handler("code_trace", handle_code_trace);
  // A shared prefix implies no shared entry: code_taint and code_taint_audit, like code_type,
  // code_type_graph and code_type_usages, are separate names with a handler each.
  table.set_handler("code_taint", handle_code_taint);
  table.set_handler("code_deps", handle_code_deps);
  table.set_handler("code_config_deps", handle_code_config_deps);
  table.set_handler("code_hierarchy", handle_code_hierarchy);
  table.set_handler("code_type_graph", handle_code_type_graph);
  table.set_handler("code_runtime", handle_code_runtime);
  table.set_handler("code_db_lineage", handle_code_db_lineage);
  table.set_handler("code_infra", handle_code_infra);
  table.set_handler("code_owners", handle_code_owners);
  table.set_handler("code_policy", handle_code_policy);
  table.set_handler("code_imports", handle_code_imports);
  table.set_handler("code_type", handle_code_type);
  table.set_handler("code_type_usages", handle_code_type_usages);
  table.set_handler("code_route_trace", handle_code_route_trace);
  table.set_handler("code_taint_audit", handle_code_taint_audit);
  table.set_handler("code_service_map", handle_code_service_map);
}

}  // namespace handlers_analysis
