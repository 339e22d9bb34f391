// Agent dispatch into a sub-plan: the coding agent runs in the sub-plan's
// worktree with its output in `.cvn/dispatch-logs/<plan>/<sub-plan>.log`.
//
// A waiting dispatch runs the agent and returns its output and exit code.
// A waiting dispatch waits at most `DispatchOptions::wait_limit`: then it
// stops the agent's process group, marks the sub-plan Failed, notes why in
// the log and fails. When the agent succeeds on a sub-plan marked Failed,
// the sub-plan becomes InProgress: its earlier failure no longer holds, and
// it is completed as any waited-for sub-plan is. Otherwise the waited-for
// sub-plan is left as it was. The agent runs under a waiter of its own in
// the same process group (the hidden mode below, in the foreground), which
// writes its exit code beside the log: a dispatcher gone before the agent
// ends leaves a sub-plan that the code settles, as a detached one's does.
//
// A detached dispatch starts a waiter process (this program re-executed in
// a hidden mode, see `run_dispatch_waiter`) in a session of its own; the
// waiter starts the agent, waits for it, writes `<sub-plan>.exit` and
// settles the plan. The exit code so survives the dispatching process (an
// MCP server that is closed, a tool call that is cancelled).
//
// The plan lock is held from before the spawn until the sub-plan is saved
// as Dispatched with the agent's pid; the waiter settles under the same
// lock, so its final status is never overwritten by the dispatcher.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace plan {

// The environment variable that turns this program into a dispatch waiter;
// its value is the waiter's JSON job.
inline constexpr const char* kDispatchWaiterEnv = "CVN_PLAN_DISPATCH_WAITER";

struct DispatchOutcome {
  std::string sub_plan;
  std::filesystem::path worktree;
  std::filesystem::path log_path;
  std::optional<std::string> output;    // waiting dispatch: the log's text
  std::optional<std::uint32_t> pid;     // detached dispatch: the agent's pid
  std::optional<std::int32_t> exit_code;  // waiting dispatch, normal exit
  // Waiting dispatch: the signal that ended the agent (a crash, a kill), so
  // the caller is told the agent never finished rather than nothing at all.
  std::optional<int> end_signal;
  // Waiting dispatch: the status the sub-plan was left in when this run
  // changed it (a Failed sub-plan whose agent now succeeded).
  std::optional<std::string> status_change;
};

// How long a waiting dispatch waits for its agent unless told otherwise.
inline constexpr std::chrono::seconds kDefaultDispatchWaitLimit{1800};
// How long a stopped agent gets to end on SIGTERM before SIGKILL.
inline constexpr std::chrono::seconds kStoppedAgentGrace{5};

struct DispatchOptions {
  // The program re-executed as the waiter; this program when empty.
  std::string waiter_program;
  // A waiting dispatch stops its agent and fails once this has passed: a
  // hung agent must not hold the call, its worktree and a worker for ever.
  std::chrono::milliseconds wait_limit = kDefaultDispatchWaitLimit;
};

// The agent program: CLAUDE_BIN when set and not blank, else the fixed
// install places, else "claude" on PATH.
std::string agent_program();

base::Result<DispatchOutcome> dispatch_sub_plan_agent(const std::filesystem::path& root, const std::string& plan_id,
                                                      const std::string& sub_plan, const std::string& prompt,
                                                      bool wait, const std::vector<std::string>& agent_args,
                                                      const DispatchOptions& options = {});

// The hidden waiter mode: runs the job in the environment variable and
// returns the process's exit status. Called before the command line is read.
int run_dispatch_waiter();

}  // namespace plan
