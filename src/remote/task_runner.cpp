// See task_runner.h.
#include "remote/task_runner.h"

#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "base/json_text.h"
#include "base/text.h"
#include "mcp/code_mode/preamble.h"
#include "mcp/code_mode/read_only_tools.h"
#include "mcp/code_mode/script_runner.h"
#include "mcp/code_mode/script_thread.h"
#include "remote/plan_runner.h"

namespace task_runner {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

json task_event(const std::string& id, const char* kind, json data) {
  return json{{"type", "task_event"}, {"id", id}, {"kind", kind}, {"data", std::move(data)}};
}

// Process-wide, so a cancel reaches a task an earlier session started.
std::mutex registry_mutex;
std::map<std::string, std::shared_ptr<std::atomic<bool>>> registry;

std::shared_ptr<std::atomic<bool>> register_task(const std::string& id) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(registry_mutex);
  registry[id] = flag;
  return flag;
}

// Removes the entry only while it is still this task's: a later task of
// the same id keeps its own.
void unregister_task(const std::string& id, const std::shared_ptr<std::atomic<bool>>& flag) {
  std::lock_guard lock(registry_mutex);
  auto it = registry.find(id);
  if (it != registry.end() && it->second == flag) registry.erase(it);
}

bool in_code_mode_table(std::string_view name) {
  return std::ranges::find(tool_policy::READ_ONLY_TOOLS, name) != tool_policy::READ_ONLY_TOOLS.end();
}

struct TaskContext {
  const mcp::ToolTable* tools = nullptr;
  std::shared_ptr<mcp::McpServerState> state;
  mcp::EventSender send;
  std::string id;
  std::shared_ptr<std::atomic<bool>> cancelled;
  std::atomic<std::uint64_t> steps{0};
  std::uint64_t cap = 50;
  bool read_only = false;
  Clock::time_point deadline;
};

class TaskHost : public sandbox::CodeModeHost {
 public:
  explicit TaskHost(std::shared_ptr<TaskContext> context) : context_(std::move(context)) {}

  base::Result<std::string> call(std::string_view tool, std::string_view args_json) override {
    TaskContext& c = *context_;
    if (c.cancelled->load()) return base::fail("task cancelled");
    const std::uint64_t step = ++c.steps;
    if (step > c.cap) {
      c.send(task_event(c.id, "progress", {{"phase", "step_capped"}, {"max_steps", c.cap}}));
      return base::fail("step cap {} exceeded", c.cap);
    }
    if (tool == "cvn_run") return base::fail("cvn_run cannot be called from inside a task");
    const bool allowed = c.read_only ? console_read_only_tool(tool) : in_code_mode_table(tool);
    if (!allowed)
      return base::fail(
          "{} is not available inside a task (code-mode is read-only); it changes state and must be run as a "
          "user-approved native tool.",
          tool);
    json arguments;
    try {
      arguments = base::parse_json_or_throw(args_json);
    } catch (const json::exception& error) {
      return base::fail("invalid args JSON: {}", error.what());
    }
    c.send(task_event(c.id, "tool_call", {{"step", step}, {"name", std::string(tool)}, {"args", arguments}}));
    // The task's own deadline goes with each call.
    mcp::RequestContext request(c.deadline);
    auto result = mcp::dispatch_tool(*c.tools, *c.state, tool, arguments, request);
    if (!result) return base::fail(result.error());
    auto parsed = base::parse_json_or_discarded(*result);
    if (!parsed.is_discarded() && !parsed.is_string()) return std::move(*result);
    try {
      return json(*result).dump();
    } catch (const json::exception&) {
      return std::string("\"<encoding error>\"");
    }
  }

 private:
  std::shared_ptr<TaskContext> context_;
};

// The body: "ok" with the result text, or the error text.
std::expected<std::string, std::string> run_body(const std::shared_ptr<TaskContext>& context, const std::string& intent) {
  const std::string script = task_script(intent);
  const std::string preamble = mcp::build_code_mode_preamble();
  std::optional<sandbox::ScriptResult> outcome;
  auto started = sandbox::run_on_script_thread(sandbox::kScriptThreadStackBytes, [&] {
    outcome = sandbox::run_script(script, preamble, std::make_shared<TaskHost>(context), sandbox::kScriptToolLimits);
  });
  if (!started) return std::unexpected("task panicked: " + started.error().message());
  if (!*outcome) return std::unexpected("sandbox: " + outcome->error().display());
  for (auto& chunk : chunk_text(**outcome, 8192)) context->send(task_event(context->id, "output", {{"chunk", chunk}}));
  return **outcome;
}

}  // namespace

std::uint64_t step_cap(std::optional<std::uint64_t> max_steps) {
  if (!max_steps) return 50;
  return std::clamp<std::uint64_t>(*max_steps, 1, 50);
}

std::string task_script(const std::string& intent) {
  const std::string_view trimmed = base::trim_white_space(intent);
  for (std::string_view marker : {"cvn.", "return ", "const ", "let "})
    if (trimmed.find(marker) != std::string_view::npos) return intent;
  std::string literal;
  try {
    literal = json(intent).dump();
  } catch (const json::exception&) {
    literal = "\"\"";
  }
  const std::string indent(12, ' ');
  return "\n" + indent + "globalThis.intent = " + literal + ";\n" + indent + "const overview = cvn.code.overview();\n" +
         indent + "const hotspots = cvn.code.hotspots({ type: \"called\", limit: 5 });\n" + indent +
         "return { intent: globalThis.intent, overview, hotspots };\n" + std::string(8, ' ');
}

void run_task(const mcp::ToolTable& tools, const std::shared_ptr<mcp::McpServerState>& state,
              const mcp::EventSender& send, const TaskRequest& request, bool read_only, TaskLimits limits) {
  auto context = std::make_shared<TaskContext>();
  context->tools = &tools;
  context->state = state;
  context->send = send;
  context->id = request.id;
  context->cap = step_cap(request.max_steps);
  context->read_only = read_only;
  context->cancelled = register_task(request.id);
  send(task_event(request.id, "progress", {{"phase", "started"}, {"max_steps", context->cap}}));
  context->deadline = Clock::now() + limits.wall_clock;

  // The cap ends the wait, not the body: the body keeps its context alive
  // and finishes on its own thread.
  auto outcome = std::make_shared<std::promise<std::expected<std::string, std::string>>>();
  auto finished = outcome->get_future();
  std::thread([context, outcome, intent = request.intent] { outcome->set_value(run_body(context, intent)); }).detach();

  if (finished.wait_until(context->deadline) != std::future_status::ready) {
    send(task_event(request.id, "done",
                    {{"success", false},
                     {"timed_out", true},
                     {"error", fmt::format("task exceeded {}s wall-clock cap",
                                           std::chrono::duration_cast<std::chrono::seconds>(limits.wall_clock).count())},
                     {"step", context->steps.load()}}));
  } else {
    auto result = finished.get();
    const std::uint64_t steps = context->steps.load();
    if (result) {
      send(task_event(request.id, "done", {{"success", true}, {"result", *result}, {"step", steps}}));
    } else if (context->cancelled->load()) {
      send(task_event(request.id, "done", {{"success", false}, {"cancelled", true}, {"step", steps}}));
    } else {
      send(task_event(request.id, "done", {{"success", false}, {"error", result.error()}, {"step", steps}}));
    }
  }
  unregister_task(request.id, context->cancelled);
}

void cancel_task(const std::string& id) {
  std::lock_guard lock(registry_mutex);
  if (auto it = registry.find(id); it != registry.end()) it->second->store(true);
}

}  // namespace task_runner
