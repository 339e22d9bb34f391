// Registration of the build, rules and graph-query workflow tools; see
// register_workflow_tools.h. Each family registers itself beside its
// handlers, with its request limits.
#include "tools/workflow/register_workflow_tools.h"

#include "tools/workflow/build_tools.h"

namespace handlers_workflow {

void register_build_tools(mcp::ToolTable& table) {
  handlers_build::register_toolchain_tools(table);
}

}  // namespace handlers_workflow
