// Registration of the build, rules and graph-query workflow tools; see
// register_workflow_tools.h. Each family registers itself beside its
// handlers, with its request limits.
#include "tools/workflow/register_workflow_tools.h"

#include "tools/workflow/build_tools.h"
#include "tools/workflow/dependency_closure.h"
#include "tools/workflow/project_rules.h"
#include "tools/workflow/query_tool.h"

namespace handlers_workflow {

void register_build_tools(mcp::ToolTable& table) {
  handlers_build::register_toolchain_tools(table);
  table.set_handler("code_profile", handlers_build::code_profile);
  table.set_handler("code_rules", handlers_build::code_rules);
  table.set_handler("code_patterns", handlers_build::code_patterns);
  table.set_handler("code_query", handlers_conductor::code_query);
  table.set_handler("code_closure", handlers_conductor::code_closure);
  table.set_handler("code_compat_check", handlers_conductor::code_compat_check);
}

}  // namespace handlers_workflow
