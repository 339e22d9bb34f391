// Console tasks: an intent (a short script, or words that get the fallback
// program) run in the code-mode sandbox. Its tool calls reach only the
// read-only tools, under a step cap, a wall-clock cap and cancellation.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace task_runner {

// 50 when absent; otherwise clamped to 1..50.
std::uint64_t step_cap(std::optional<std::uint64_t> max_steps);

// The intent itself when it reads as a script, else the fallback program.
std::string task_script(const std::string& intent);

struct TaskLimits {
  std::chrono::milliseconds wall_clock = std::chrono::seconds(120);
};

struct TaskRequest {
  std::string id;
  std::string intent;
  std::optional<std::uint64_t> max_steps;
};

// Runs one task to its single "done" event, sending "task_event" frames
// through `send`. A read-only machine's task calls only the console's
// read-only tools. Blocks until done or the wall-clock cap (callers give it
// a thread); a body still running at the cap finishes on its own.
void run_task(const mcp::ToolTable& tools, const std::shared_ptr<mcp::McpServerState>& state,
              const mcp::EventSender& send, const TaskRequest& request, bool read_only, TaskLimits limits = {});

// Sets the cancel flag of the task registered last under `id`; nothing for
// an id that is not running.
void cancel_task(const std::string& id);

}  // namespace task_runner
