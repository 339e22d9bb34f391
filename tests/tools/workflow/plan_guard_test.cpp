// While the graph points at another project, the plan tools that write
// refuse, and the two readers still answer.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tools/workflow/register_plan_tools.h"
#include "tools/workflow/served_repository.h"

namespace {

// Sets root_moved by hand on a fresh state, then calls each handler straight from the tool table,
// so a refusal can only come from the handlers as registered. Eleven writing tools must refuse,
// and the status and wait tools must get past the guard to their ordinary answers.
TEST(PlanGuard, WritingPlanToolsRefuseWhileTheGraphPointsElsewhere) {
  testing_support::TempDir dir;
  testing_support::ScopedEnv env;
  for (const auto& [name, value] : workflow_testing::base_env(dir.path() / "home")) env.set(name, value);
  const auto root = dir.path() / "project";
  workflow_testing::make_repository(root, {{"a.txt", "a\n"}});
  auto state = mcp::server_state_new(root);
  state->root_moved.store(true);
  mcp::ToolTable table;
  handlers_workflow::register_plan_tools(table);
  auto context = mcp::RequestContext::unlimited();
  // One object serves all eleven tools. No plan was ever made, so a tool that looked up the id
  // before checking the flag would fail with another text and miss the expected prefix.
  const nlohmann::json arguments{{"plan_id", "0000abcd"}, {"sub_plan", "a"}, {"sub_plans", nlohmann::json::array()}};
  for (const char* name : {"code_plan", "code_plan_update", "code_plan_claim", "code_plan_complete",
                           "code_plan_set_status", "code_plan_dispatch", "code_plan_reconcile", "code_plan_merge",
                           "code_plan_dry_merge", "code_plan_delete", "code_plan_archive"}) {
    auto answer = (*table.find(name))(*state, arguments, context);
    ASSERT_FALSE(answer.has_value()) << name;
    EXPECT_TRUE(answer.error().starts_with("🚨 Destructive tool blocked")) << name << ": " << answer.error();
  }
  // With value_or a refusal compares as an empty string and fails the test, rather than reading a
  // missing value.
  EXPECT_EQ((*table.find("code_plan_status"))(*state, nlohmann::json::object(), context).value_or(""),
            "No plans found. Use code_plan to create one.");
  // Complaining about the argument proves the call got beyond the guard.
  EXPECT_EQ((*table.find("code_plan_wait"))(*state, nlohmann::json::object(), context).error(), "Missing 'plan_id'");
  EXPECT_FALSE(std::filesystem::exists(root / ".cvn" / "plans"));
}

}  // namespace
