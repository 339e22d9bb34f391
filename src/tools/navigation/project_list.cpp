// The project list; see project_list.h.
#include "tools/navigation/project_list.h"

#include <fmt/format.h>

#include "base/text.h"
#include "workspace/project_registry_record.h"

namespace handlers_core {

// Loads the project registry and writes one numbered entry per project, or a hint on registering
// when there are none.
mcp::ToolResult handle_code_projects(mcp::McpServerState&, const nlohmann::json&) {
  auto registry = workspace::ProjectRegistry::load();
  if (!registry) return std::unexpected(registry.error().message());
  if (registry->projects.empty())
    return std::string("No projects registered.\n\nRun 'cvn init .' in a project directory to register it.");

  std::string text = "Registered projects:\n\n";
  std::size_t number = 0;
  // Numbers start at 1 and are padded to two places, so the first entry reads "[ 1]"; they follow
  // registry order, so sorting here would change them.
  for (const workspace::ProjectEntry& entry : registry->projects)
    text += fmt::format("  [{:2}] {} ({})\n       Graph: {}\n\n", ++number, entry.name,
                        base::lossy_utf8(entry.path.native()), entry.graph_name);
  text += "Use code_switch_project with name or index to switch.";
  return text;
}

}  // namespace handlers_core
