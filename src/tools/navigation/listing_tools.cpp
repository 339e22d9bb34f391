// Registration of the project listing tools; see listing_tools.h.
#include "tools/navigation/listing_tools.h"

#include "tools/navigation/dependency_map.h"
#include "tools/navigation/file_listing.h"
#include "tools/navigation/project_list.h"
#include "tools/navigation/project_switch.h"
#include "tools/navigation/structure_view.h"
#include "tools/navigation/table_of_contents.h"

namespace handlers_core {
namespace {

// The listing handlers need no request context.
template <mcp::ToolResult (*Handler)(mcp::McpServerState&, const nlohmann::json&)>
mcp::ToolHandler without_context() {
  // Handler is a template argument, so the lambda captures nothing and each tool gets its own
  // wrapper with the target fixed at compile time. The unnamed RequestContext is dropped here, so
  // a handler wrapped this way cannot reach it.
  return [](mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext&) {
    return Handler(state, arguments);
  };
}

}  // namespace

// Each handler must have exactly the two-parameter signature without_context takes, or its line
// does not compile; one that needs the request context has to be registered without the wrapper.
void register_listing_tools(mcp::ToolTable& table) {
  table.set_handler("code_structure", without_context<handle_code_structure>());
  table.set_handler("code_map", without_context<handle_code_map>());
  table.set_handler("code_toc", without_context<handle_code_toc>());
  table.set_handler("code_files", without_context<handle_code_files>());
  table.set_handler("code_projects", without_context<handle_code_projects>());
  table.set_handler("code_switch_project", without_context<handle_code_switch_project>());
}

}  // namespace handlers_core
