// See plan_runner.h.
#include "remote/plan_runner.h"

#include <algorithm>

#include "mcp/code_mode/read_only_tools.h"

namespace task_runner {
namespace {

using nlohmann::json;

json plan_event(const std::string& id, const char* kind, json data) {
  return json{{"type", "plan_event"}, {"id", id}, {"kind", kind}, {"data", std::move(data)}};
}

std::int64_t code_of(const json& data) {
  auto it = data.find("code");
  if (it == data.end() || !it->is_number_integer()) return 0;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return 0;
  return it->get<std::int64_t>();
}

}  // namespace

std::vector<std::string> chunk_text(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes || max_bytes == 0) return {std::string(text)};
  std::vector<std::string> chunks;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = std::min(start + max_bytes, text.size());
    if (end < text.size()) {
      std::size_t cut = end;
      while (cut > start && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      if (cut > start) end = cut;  // a character longer than the limit is kept whole
    }
    chunks.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return chunks;
}

bool console_read_only_tool(std::string_view name) {
  if (name == "squad_conflicts") return false;
  return std::ranges::find(tool_policy::READ_ONLY_TOOLS, name) != tool_policy::READ_ONLY_TOOLS.end();
}

void run_plan(const mcp::ToolTable& tools, const std::shared_ptr<mcp::McpServerState>& state,
              const mcp::EventSender& send, const std::string& id, const std::vector<json>& steps, bool read_only,
              actions::RunLimits action_limits) {
  send(plan_event(id, "step_start", {{"total_steps", steps.size()}}));
  bool failed = false;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const json& step = steps[i];
    send(plan_event(id, "step_start", {{"step", i}, {"spec", step}}));
    const bool has_tool = step.is_object() && step.contains("tool") && step["tool"].is_string();
    const bool has_action = step.is_object() && step.contains("action") && step["action"].is_string();
    auto refuse = [&](std::string_view text) {
      send(plan_event(id, "step_done", {{"step", i}, {"ok", false}, {"error", std::string(text)}}));
      failed = true;
    };
    if (read_only) {
      if (!has_tool || !console_read_only_tool(step["tool"].get<std::string>())) {
        refuse(kReadOnlyStepRefusal);
        continue;
      }
    } else if (!has_tool && !has_action) {
      refuse(kRawShellRefusal);
      continue;
    }

    if (has_tool) {
      const json arguments = step.contains("args") ? step["args"] : json::object();
      // The tools' own child limits apply; the plan adds none.
      auto context = mcp::RequestContext::unlimited();
      auto result = mcp::dispatch_tool(tools, *state, step["tool"].get<std::string>(), arguments, context);
      if (result) {
        for (auto& chunk : chunk_text(*result, 8192)) send(plan_event(id, "output", {{"step", i}, {"chunk", chunk}}));
        send(plan_event(id, "step_done", {{"step", i}, {"ok", true}}));
      } else {
        send(plan_event(id, "step_done", {{"step", i}, {"ok", false}, {"error", result.error()}}));
        failed = true;
      }
      continue;
    }

    // An action step: the runner's events become the step's output and
    // its one "done" the step's end.
    const std::string run_id = id + "-step-" + std::to_string(i);
    actions::run_action(
        state->root, step["action"].get<std::string>(), run_id,
        [&](json event) {
          const std::string kind = event.value("kind", "");
          const json data = event.contains("data") && event["data"].is_object() ? event["data"] : json::object();
          if (kind == "output") {
            json stream = data.contains("stream") ? data["stream"] : json("stdout");
            json chunk = data.contains("chunk") ? data["chunk"] : json("");
            send(plan_event(id, "output", {{"step", i}, {"stream", stream}, {"chunk", chunk}}));
          } else if (kind == "done") {
            const std::int64_t code = code_of(data);
            const bool timed_out = data.contains("timed_out") && data["timed_out"] == true;
            json error = data.contains("error") && data["error"].is_string() ? data["error"] : json(nullptr);
            const bool ok = error.is_null() && !timed_out && code == 0;
            if (!ok) failed = true;
            send(plan_event(id, "step_done",
                            {{"step", i}, {"ok", ok}, {"code", code}, {"timed_out", timed_out}, {"error", error}}));
          }
        },
        action_limits);
  }
  send(plan_event(id, "done", {{"ok", !failed}, {"steps", steps.size()}}));
}

}  // namespace task_runner
