// Registration of the coordination tools; see register_plan_tools.h.
#include "tools/workflow/register_plan_tools.h"

#include <chrono>

#include "plan/dispatch.h"
#include "tools/workflow/conductor_tools.h"
#include "tools/workflow/deliberation_tools.h"
#include "tools/workflow/note_tools.h"
#include "tools/workflow/plan_tools.h"
#include "tools/workflow/squad_tools.h"
#include "tools/workflow/workflow_arguments.h"

namespace handlers_workflow {

namespace {

using Plain = mcp::ToolResult (*)(mcp::McpServerState&, const nlohmann::json&);
using WithContext = mcp::ToolResult (*)(mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&);

void add(mcp::ToolTable& table, std::string_view name, Plain handler, mcp::ToolTimeLimit limit = {}) {
  table.set_handler(
      name,
      [handler](mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext&) {
        return handler(state, arguments);
      },
      std::move(limit));
}

void add(mcp::ToolTable& table, std::string_view name, WithContext handler, mcp::ToolTimeLimit limit = {}) {
  table.set_handler(
      name,
      [handler](mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context) {
        return handler(state, arguments, context);
      },
      std::move(limit));
}

// The wait's own time-out bounds it; ten seconds more let its last poll
// and its answer through before the request is given up.
mcp::RequestLimit plan_wait_limit(const nlohmann::json& arguments) {
  const auto wait = std::chrono::duration<double>(handlers_plan::plan_wait_timeout(arguments));
  return mcp::RequestLimit::fixed(std::chrono::duration_cast<std::chrono::milliseconds>(wait) +
                                  std::chrono::seconds(10));
}

// A waiting dispatch lasts as long as its agent, up to its own time limit,
// then the stopped agent's grace; ten seconds more let its answer through.
// A background one returns once the agent started.
mcp::RequestLimit plan_dispatch_limit(const nlohmann::json& arguments) {
  if (!bool_arg(arguments, "wait", false)) return mcp::RequestLimit::session_default();
  auto limit = handlers_plan::plan_dispatch_wait_limit(arguments);
  if (!limit) return mcp::RequestLimit::session_default();  // refused at once
  return mcp::RequestLimit::fixed(*limit + plan::kStoppedAgentGrace + std::chrono::seconds(10));
}

}  // namespace

void register_plan_tools(mcp::ToolTable& table) {
  add(table, "code_plan", handlers_plan::code_plan);
  add(table, "code_plan_update", handlers_plan::code_plan_update);
  add(table, "code_plan_status", handlers_plan::code_plan_status);
  add(table, "code_plan_claim", handlers_plan::code_plan_claim);
  add(table, "code_plan_complete", handlers_plan::code_plan_complete);
  add(table, "code_plan_set_status", handlers_plan::code_plan_set_status);
  add(table, "code_plan_dispatch", handlers_plan::code_plan_dispatch, plan_dispatch_limit);
  add(table, "code_plan_reconcile", handlers_plan::code_plan_reconcile);
  add(table, "code_plan_wait", handlers_plan::code_plan_wait, plan_wait_limit);
  add(table, "code_plan_merge", handlers_plan::code_plan_merge);
  add(table, "code_plan_dry_merge", handlers_plan::code_plan_dry_merge);
  add(table, "code_plan_delete", handlers_plan::code_plan_delete);
  add(table, "code_plan_archive", handlers_plan::code_plan_archive);

  add(table, "code_claim_symbol", handlers_conductor::code_claim_symbol);
  add(table, "code_worktree_conflicts", handlers_conductor::code_worktree_conflicts);
  add(table, "conductor_ci", handlers_conductor::conductor_ci);
  add(table, "conductor_plan", handlers_conductor::conductor_plan);
  add(table, "conductor_suggest", handlers_conductor::conductor_suggest);

  add(table, "squad_say", handlers_conductor::squad_say);
  add(table, "squad_members", handlers_conductor::squad_members);
  add(table, "squad_skill", handlers_conductor::squad_skill);
  add(table, "squad_status", handlers_conductor::squad_status);
  add(table, "squad_conflicts", handlers_conductor::squad_conflicts);
  // Launching makes worktrees, indexes them and asks a model to split the
  // task: far longer than a read.
  add(table, "squad_launch", handlers_conductor::squad_launch, mcp::fixed_tool_limit(std::chrono::seconds(600)));
  add(table, "squad_add_member", handlers_conductor::squad_add_member, mcp::fixed_tool_limit(std::chrono::seconds(600)));

  add(table, "note", handlers_conductor::note);
  add(table, "remember", handlers_conductor::remember);

  add(table, "deliberation_start", handlers_deliberation::deliberation_start);
  add(table, "deliberation_opinion", handlers_deliberation::deliberation_opinion);
  add(table, "deliberation_status", handlers_deliberation::deliberation_status);
  add(table, "deliberation_result", handlers_deliberation::deliberation_result);
}

}  // namespace handlers_workflow
