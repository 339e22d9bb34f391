// The call-graph and project-shape tools answer through the tool table the
// server fills, with the same texts as their handlers.
#include "tools/navigation/symbol_graph_tools.h"

#include <gtest/gtest.h>

#include "mcp/request_context.h"
#include "tools/navigation/callers_callees_project.h"
#include "tools/navigation/register_tools.h"
#include "tools/navigation/summary.h"

namespace {

// Calls seven navigation tools by name through one tool table, over a call-graph project, and
// checks that each succeeds with something other than the not-built text. It then compares one
// answer with its handler's own and checks that a missing argument comes back as an error. The
// table has to be filled before the first dispatch, and the calls share one project state and one
// context.
TEST(SymbolGraphTools, AnswerThroughTheToolTable) {
  mcp::ToolTable table;
  handlers_core::register_navigation_tools(table);
  nav_testing::CallGraphProject project;
  auto context = mcp::RequestContext::unlimited();
  const std::pair<const char*, nlohmann::json> calls[] = {
      {"code_callers", {{"name", "validate"}}},
      {"code_callees", {{"name", "parse_config"}}},
      {"code_context", {{"name", "helper"}}},
      {"code_related", {{"name", "helper"}}},
      {"code_summary", {}},
      {"code_hotspots", {{"type", "large"}}},
      {"code_overview", {}},
  };
  for (const auto& [name, arguments] : calls) {
    auto result = mcp::dispatch_tool(table, project.state(), name, arguments, context);
    ASSERT_TRUE(result) << name << ": " << result.error();
    EXPECT_NE(*result, mcp::not_built_text(name, mcp::ToolSubsystem::Navigation)) << name;
  }
  // The loop above only rules out the not-built text; equality with the direct call shows that
  // dispatch leaves the handler's text unchanged.
  EXPECT_EQ(mcp::dispatch_tool(table, project.state(), "code_summary", {}, context),
            handlers_core::handle_code_summary(project.state(), {}));
  auto missing = mcp::dispatch_tool(table, project.state(), "code_related", {}, context);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Missing 'name' parameter");
}

}  // namespace
