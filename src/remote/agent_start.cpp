// See agent_start.h.
#include "remote/agent_start.h"

#include <thread>

#include "remote/agent_loop.h"
#include "remote/console_connection.h"
#include "remote/enroll.h"
#include "remote/graph_answers.h"
#include "remote/named_actions.h"
#include "remote/plan_runner.h"
#include "remote/task_runner.h"
#include "remote/template_engine.h"

namespace agent {

namespace {

// Every console feature: the answers run inline on the session's thread,
// the runners on threads of their own.
ConsoleServices console_services(const mcp::ToolTable& tools) {
  ConsoleServices services;
  services.graph_response = graph_response;
  services.summary_response = summary_response;
  services.template_analysis = template_analysis;
  services.load_actions = [](const std::filesystem::path& root) -> base::Result<nlohmann::json> {
    auto list = actions::load_actions(root);
    if (!list) return std::unexpected(list.error());
    return remote::action_list_value(*list);
  };
  services.run_action = [](const std::filesystem::path& root, const std::string& name, const std::string& id,
                           mcp::EventSender send) {
    // Started and forgotten: the run outlives the session if it must.
    std::thread([root, name, id, send = std::move(send)] { actions::run_action(root, name, id, send); }).detach();
  };
  services.run_plan = [&tools](const std::shared_ptr<mcp::McpServerState>& state, mcp::EventSender send,
                               const remote::inbound::PlanExecute& plan, bool read_only) {
    std::thread([&tools, state, send = std::move(send), plan, read_only] {
      task_runner::run_plan(tools, state, send, plan.id, plan.steps, read_only);
    }).detach();
  };
  services.run_task = [&tools](const std::shared_ptr<mcp::McpServerState>& state, mcp::EventSender send,
                               const remote::inbound::TaskRequest& task, bool read_only) {
    std::thread([&tools, state, send = std::move(send), task, read_only] {
      task_runner::run_task(tools, state, send, {task.id, task.intent, task.max_steps}, read_only);
    }).detach();
  };
  services.cancel_task = [](const std::string& id) { task_runner::cancel_task(id); };
  return services;
}

}  // namespace

bool start_agent_loop_if_enrolled(const std::shared_ptr<mcp::McpServerState>& state, const mcp::ToolTable& tools) {
  if (!enroll::load_marker()) return false;
  // Detached: the loop ends with the daemon's process.
  std::thread([state, &tools] {
    run_agent_loop(state, [&tools](const remote::EnrollmentMarker& marker, const std::shared_ptr<mcp::McpServerState>& s,
                             const std::shared_ptr<OutboundQueue>& queue) {
      return run_session(marker, s, queue, console_services(tools));
    });
  }).detach();
  return true;
}

}  // namespace agent
