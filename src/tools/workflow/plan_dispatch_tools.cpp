// `code_plan_dispatch`, `code_plan_reconcile` and `code_plan_wait`; see
// plan_tools.h.
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "mcp/notifications.h"
#include "mcp/server_settings.h"
#include "plan/dispatch.h"
#include "plan/lifecycle.h"
#include "plan/plan_files.h"
#include "plan/plan_store.h"
#include "plan/reconcile.h"
#include "plan/state_writer.h"
#include "plan/worktrees.h"
#include "tools/workflow/plan_title_shown.h"
#include "tools/workflow/plan_tools.h"
#include "tools/workflow/workflow_arguments.h"

namespace handlers_plan {

namespace {

// "SIGSEGV" for 11: the name a user looks up, not only the number.
std::string signal_name(int signal_number) {
  // sigabbrev_np gives the name without its prefix ("SEGV" for 11), and null for a number that has
  // no abbreviation, which must not reach the formatter.
  const char* abbreviation = ::sigabbrev_np(signal_number);
  return abbreviation ? fmt::format("SIG{}", abbreviation) : std::string("an unknown signal");
}

using handlers_workflow::error_text;
using handlers_workflow::string_arg;

// Failed counts as finished too, so code_plan_wait stops waiting for an agent that will not
// succeed. Other statuses, such as Pending or Dispatched, keep it polling.
bool terminal(plan::SubPlanStatus status) {
  return status == plan::SubPlanStatus::Completed || status == plan::SubPlanStatus::Merged ||
         status == plan::SubPlanStatus::Failed;
}

// The pointers lead into the plan that code_plan_wait loaded in the same poll, so the text has to
// be built while that plan is still alive.
std::string target_lines(const std::vector<const plan::SubPlan*>& selected) {
  std::vector<std::string> lines;
  for (const auto* sub : selected) lines.push_back(fmt::format("  {} — {}", sub->name, plan::display_name(sub->status)));
  return fmt::format("{}", fmt::join(lines, "\n"));
}

// No reports reads as the all-clear, so a caller must return a failed reconcile as an error and
// not pass an empty list here.
std::string reconcile_text(const std::vector<plan::ReconcileReport>& reports) {
  if (reports.empty()) return "No stranded sub-plans found — all dispatched agents are accounted for.";
  // Counts changed sub-plans, not plans: two reports with 2 and 1 changes read as "3 sub-plan(s)
  // updated across 2 plan(s)".
  std::size_t changes = 0;
  for (const auto& report : reports) changes += report.changes.size();
  std::string rule;
  // The rule character takes several bytes in UTF-8, so it is appended as a string; the
  // std::string fill constructor repeats a single char.
  for (int i = 0; i < 50; ++i) rule += "─";
  std::string text =
      fmt::format("RECONCILE — {} sub-plan(s) updated across {} plan(s)\n{}\n", changes, reports.size(), rule);
  for (const auto& report : reports) {
    text += fmt::format("  Plan {}  \"{}\"\n", report.plan_id, shown_plan_title(report.title));
    for (const auto& [name, status] : report.changes) text += fmt::format("    {} → {}\n", name, status);
  }
  text += "\nRun code_plan_status() to review the updated state.";
  return text;
}

}  // namespace

// Gives the wait in seconds, within 0 to 600: 300 when number_arg yields nothing, 900 cut to 600,
// and 0 for one poll. code_plan_wait turns a negative time away before it calls this.
double plan_wait_timeout(const nlohmann::json& arguments) {
  double timeout = handlers_workflow::number_arg(arguments, "timeout_secs").value_or(300.0);
  if (!std::isfinite(timeout) && timeout > 0) return 600.0;
  if (!(timeout > 0)) return 0.0;  // negative and NaN: one poll
  return std::min(timeout, 600.0);
}

// An argument wins over the environment setting, which wins over the built-in default. Both the
// argument and the setting are capped at 86400 seconds, so 90000 waits 86400.
std::expected<std::chrono::milliseconds, std::string> plan_dispatch_wait_limit(const nlohmann::json& arguments) {
  constexpr double kLongest = 86400.0;
  if (arguments.is_object() && arguments.contains("timeout_secs")) {
    const auto seconds = handlers_workflow::number_arg(arguments, "timeout_secs");
    // Written as a negated comparison so that NaN, for which every ordering test is false, is
    // refused along with zero and negatives. Infinity passes and is cut by the cap below.
    if (!seconds || !(*seconds > 0))
      return std::unexpected("'timeout_secs' must be a positive number of seconds");
    // The cap comes before the cast, which keeps the value well inside the integer's range.
    // Rounding up keeps a tiny wait from becoming none: 0.0004 seconds is 0.4 ms and becomes 1 ms.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(std::min(*seconds, kLongest) * 1000.0)));
  }
  // Zero doubles as the fallback, so a setting of 0 means the default limit and not "do not wait".
  const std::uint64_t setting = mcp::unsigned_env_or("CV_PLAN_DISPATCH_TIMEOUT_SECS", 0);
  if (setting == 0) return std::chrono::duration_cast<std::chrono::milliseconds>(plan::kDefaultDispatchWaitLimit);
  return std::chrono::seconds(static_cast<std::int64_t>(std::min<double>(static_cast<double>(setting), kLongest)));
}

// All arguments are checked before dispatch_sub_plan_agent runs, so a call with a missing one
// starts no agent. The reply then takes one of two forms: a pid and next steps for a background
// run, or the agent's output and how it ended for a waited one.
ToolResult code_plan_dispatch(McpServerState& state, const nlohmann::json& arguments) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  const auto plan_id = string_arg(arguments, "plan_id");
  if (!plan_id) return std::unexpected("Missing 'plan_id'");
  const auto sub_plan = string_arg(arguments, "sub_plan");
  if (!sub_plan) return std::unexpected("Missing 'sub_plan'");
  const auto prompt = string_arg(arguments, "prompt");
  if (!prompt) return std::unexpected("Missing 'prompt'");
  const bool wait = handlers_workflow::bool_arg(arguments, "wait", false);
  std::vector<std::string> agent_args;
  if (const auto* array = handlers_workflow::array_arg(arguments, "agent_args"))
    agent_args = handlers_workflow::string_elements(*array);

  plan::DispatchOptions options;
  // timeout_secs is read just for a waited run; a background dispatch ignores it, even when it is
  // malformed.
  if (wait) {
    auto limit = plan_dispatch_wait_limit(arguments);
    if (!limit) return std::unexpected(limit.error());
    options.wait_limit = *limit;
  }

  const std::filesystem::path root = plan::normalise_root(state.root);
  auto outcome = plan::dispatch_sub_plan_agent(root, *plan_id, *sub_plan, *prompt, wait, agent_args, options);
  if (!outcome) return std::unexpected(error_text(outcome.error()));
  (void)state_writer::write_state(root);

  std::string text = fmt::format("Dispatched agent into sub-plan '{}'\n  Worktree: {}\n  Log: {}", *sub_plan,
                                 outcome->worktree.string(), outcome->log_path.string());
  if (!wait) {
    text += fmt::format("\n  PID: {} (running in background)", outcome->pid.value_or(0));
    text += "\n\nThe agent is working. Check progress with: code_plan_status()";
    text += "\nWhen done, run: code_plan_merge(plan_id) to merge the work.";
    text +=
        "\n\nNote: each dispatch spawns one claude agent session. Typical cost: $0.05–$0.50 depending on sub-plan "
        "file count and complexity.";
    return text;
  }
  if (outcome->output) text += "\n\nAgent output:\n" + *outcome->output;
  if (outcome->exit_code) text += fmt::format("\n\nExit code: {}", *outcome->exit_code);
  // -1 is what a detached run records for a signal; the words say the rest.
  if (outcome->end_signal)
    text += fmt::format("\n\nExit code: -1 (the agent was ended by signal {} ({}) before it finished; its worktree may "
                        "hold partial work)",
                        *outcome->end_signal, signal_name(*outcome->end_signal));
  if (outcome->status_change)
    text += fmt::format("\n\nSub-plan status: {}. Run code_plan_complete(plan_id, sub_plan) when its work is done.",
                        *outcome->status_change);
  return text;
}

// With a plan_id one plan is settled and a failure is returned; without one, reconcile_all_plans
// covers the root and hands back its reports directly. Both ways end in the same text.
ToolResult code_plan_reconcile(McpServerState& state, const nlohmann::json& arguments) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  const auto plan_id = string_arg(arguments, "plan_id");
  const std::filesystem::path root = plan::normalise_root(state.root);
  std::vector<plan::ReconcileReport> reports;
  if (plan_id) {
    auto report = plan::reconcile_plan_report(root, *plan_id);
    if (!report) return std::unexpected(error_text(report.error()));
    // The outer level is the error, the inner one whether there is a report. An empty inner value
    // leaves the list empty, and reconcile_text then gives its all-clear line.
    if (*report) reports.push_back(std::move(**report));
  } else {
    reports = plan::reconcile_all_plans(root);
  }
  (void)state_writer::write_state(root);
  return reconcile_text(reports);
}

// Each round settles ended agents, reloads the plan, announces changes and counts finished
// sub-plans. It ends when all are finished, the time runs out, the request is ending or abandoned,
// or the plan cannot be loaded or matched.
ToolResult code_plan_wait(McpServerState& state, const nlohmann::json& arguments, RequestContext& context) {
  using Clock = std::chrono::steady_clock;
  const auto plan_id = string_arg(arguments, "plan_id");
  if (!plan_id) return std::unexpected("Missing 'plan_id'");
  const auto sub_plan = string_arg(arguments, "sub_plan");
  // A negative or unreadable wait has no reading: waiting the default, or
  // answering "Timeout after 0s", would tell the agent its sub-plans are
  // late when it only mistyped the time.
  if (arguments.is_object() && arguments.contains("timeout_secs") && !arguments["timeout_secs"].is_null()) {
    const auto asked = handlers_workflow::number_arg(arguments, "timeout_secs");
    if (!asked || !(*asked >= 0))
      return std::unexpected(
          fmt::format("'timeout_secs' must be zero (look once) or a positive number of seconds, got {}",
                      arguments["timeout_secs"].dump()));
  }
  const double timeout = plan_wait_timeout(arguments);
  double poll = handlers_workflow::number_arg(arguments, "poll_secs").value_or(5.0);
  if (!(poll >= 2.0)) poll = 2.0;  // NaN too
  poll = std::min(poll, 600.0);    // a longer sleep could never be waited out

  const std::filesystem::path root = plan::normalise_root(state.root);
  const auto start = Clock::now();
  // The steady clock keeps a change of the system time from stretching or cutting the wait. The
  // cast is needed because the clock counts whole ticks, and the 600 second cap keeps it from
  // overflowing.
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
  // The request's own deadline may come first (a shorter server limit):
  // answer the time-out a moment before it, never let the request die.
  const auto request_end = context.deadline() == Clock::time_point::max()
                               ? Clock::time_point::max()
                               : context.deadline() - std::chrono::milliseconds(500);
  // Holds the last status announced for each sub-plan, across rounds, so a notice goes out on a
  // change and not on every poll.
  std::map<std::string, std::string> announced;
  for (;;) {
    (void)plan::reconcile_dispatched(root, *plan_id);
    // Loaded afresh each round, since the status changes on disk while this call sleeps. A plan
    // removed meanwhile ends the wait with "not found".
    auto loaded = plan::load_plan(root, *plan_id);
    if (!loaded) return std::unexpected(error_text(loaded.error()));
    if (!*loaded) return std::unexpected(fmt::format("Plan '{}' not found", *plan_id));
    const plan::Plan& plan = **loaded;
    const auto selected = plan::find_sub_plans(plan.sub_plans, sub_plan);
    // Without this test an empty selection would count as finished, 0 of 0, and a mistyped name
    // would be reported as success.
    if (selected.empty()) return std::unexpected(fmt::format("No matching sub-plans in plan '{}'", *plan_id));
    std::size_t done = 0;
    for (const auto* sub : selected) {
      done += terminal(sub->status);
      std::string name(plan::display_name(sub->status));
      // A name seen for the first time gets an empty entry, which differs from its status name, so
      // the first poll announces the starting status.
      auto& last = announced[sub->name];
      if (last != name) {
        mcp::notify_info(fmt::format("▶ Sub-plan [{}] → {}", sub->name, name));
        last = name;
      }
    }
    mcp::notify_progress(fmt::format("Waiting on plan [{}]", *plan_id), done, selected.size(),
                         fmt::format("{} terminal / {} total", done, selected.size()));
    const auto now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start).count();
    // Tested before the time-out, so sub-plans that finish by the very last poll are reported as
    // finished and not as late.
    if (done == selected.size())
      return fmt::format("All sub-plans reached terminal state.\n\nPlan: {}\n\n{}\n\nElapsed: {:.0f}s", *plan_id,
                         target_lines(selected), elapsed);
    const bool out_of_time = now >= end;
    // The text names the asked time when that ran out, and the time really spent when the
    // request's end or its abandonment came first.
    if (out_of_time || now >= request_end || context.abandoned())
      return fmt::format("Timeout after {:.0f}s — {}/{} sub-plans complete.\n\n{}", out_of_time ? timeout : elapsed,
                         done, selected.size(), target_lines(selected));
    // The last sleep ends at the time-out (or the request's end), so the
    // final poll happens when it runs out, not up to a poll later.
    auto wake = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(poll));
    // With a poll of 5 and a time-out of 12 the rounds start at about 0, 5, 10 and 12 seconds: the
    // wake at 15 is pulled back to 12.
    wake = std::min({wake, end, request_end});
    std::this_thread::sleep_until(wake);
  }
}

}  // namespace handlers_plan
