// `code_plan_status`, `code_plan_claim`, `code_plan_complete` and
// `code_plan_set_status`; see plan_tools.h.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "mcp/notifications.h"
#include "plan/claims.h"
#include "plan/plan_files.h"
#include "plan/plan_store.h"
#include "plan/reconcile.h"
#include "plan/state_writer.h"
#include "plan/worktrees.h"
#include "records/json_writer.h"
#include "tools/workflow/plan_title_shown.h"
#include "tools/workflow/plan_tools.h"
#include "tools/workflow/workflow_arguments.h"

namespace handlers_plan {

namespace {

using handlers_workflow::error_text;
using handlers_workflow::string_arg;

// Empty for a sub-plan with no recorded pid. Otherwise it reads like "  pid=4242 (exited,
// exit=0)"; the two leading spaces separate it from the status it is appended to in
// plan_detail_text.
std::string process_part(const plan::SubPlan& sub) {
  if (!sub.dispatch_pid) return "";
  std::string exit;
  // The exit code comes from the dispatch log, not from the process, so it can still be shown
  // after the process is gone. When none can be read, that part is left out.
  if (sub.dispatch_log)
    if (auto code = plan::read_exit_code(*sub.dispatch_log)) exit = fmt::format(", exit={}", *code);
  return fmt::format("  pid={} ({}{})", *sub.dispatch_pid, plan::pid_alive(*sub.dispatch_pid) ? "running" : "exited",
                     exit);
}

// The stored times decide the wording, not the status: no dispatch time gives nothing, a
// completion time gives a fixed duration, and otherwise the seconds count up to now.
std::string timing_part(const plan::SubPlan& sub) {
  if (!sub.dispatched_at_ms) return "";
  const std::uint64_t start = *sub.dispatched_at_ms;
  if (sub.completed_at_ms) {
    // The times are unsigned milliseconds, so a completion earlier than the start would wrap to a
    // huge number; it is shown as 0 instead.
    const std::uint64_t elapsed = *sub.completed_at_ms > start ? *sub.completed_at_ms - start : 0;
    // For 125000 ms this gives 2m 5s: 125000 / 60000 is 2, and 125 % 60 is 5. Just below a minute,
    // 59999 ms stays "59s", because the division drops the rest.
    if (elapsed >= 60000) return fmt::format("  Duration: {}m {}s", elapsed / 60000, (elapsed / 1000) % 60);
    return fmt::format("  Duration: {}s", elapsed / 1000);
  }
  const std::uint64_t now = plan::now_millis();
  // The same guard against wrapping, for a system clock that now reads earlier than the recorded
  // dispatch.
  return fmt::format("  Running: {}s", now > start ? (now - start) / 1000 : 0);
}

// The archived mark is passed in because the caller knows which store the plan came from; here it
// changes nothing but the first line.
std::string plan_detail_text(const plan::Plan& plan, bool archived) {
  std::string text = fmt::format("Plan: {}  [{}]{}\nTitle: {}\nSub-plans ({}):\n", plan.id,
                                 plan::display_name(plan.status), archived ? "  [ARCHIVED]" : "", shown_plan_title(plan.title, kShownTitleCharacters),
                                 plan.sub_plans.size());
  for (const auto& sub : plan.sub_plans) {
    text += fmt::format("  {} [{}]{}{}\n", sub.name, plan::display_name(sub.status), process_part(sub), timing_part(sub));
    if (sub.dispatch_log) text += fmt::format("    log: {}\n", *sub.dispatch_log);
  }
  return text;
}

// The fraction is merged over total, so a plan with five sub-plans, two merged and three
// completed, shows 2/5: completed work counts once it has landed.
std::string plan_list_line(const plan::Plan& plan, bool archived) {
  std::size_t merged = 0;
  for (const auto& sub : plan.sub_plans) merged += sub.status == plan::SubPlanStatus::Merged;
  return fmt::format("  {}  {}  {}/{}  \"{}\"{}\n", plan.id, plan::display_name(plan.status), merged,
                     plan.sub_plans.size(), shown_plan_title(plan.title), archived ? "  [archived]" : "");
}

// Looks among the active plans first and in the archive second, so an active plan wins when both
// hold the same id. Failing to read either store is an error, kept apart from "not found".
ToolResult one_plan_status(const std::filesystem::path& root, const std::string& plan_id, bool json) {
  // Settles agents that ended, so the status shown is the current one.
  (void)plan::reconcile_dispatched(root, plan_id);
  auto loaded = plan::load_plan(root, plan_id);
  if (!loaded) return std::unexpected(error_text(loaded.error()));
  // load_plan reports a failure in its outer level and a missing plan as an empty inner value;
  // just the second leads on to the archive.
  std::optional<plan::Plan> found = std::move(*loaded);
  bool archived = false;
  if (!found) {
    auto archive = plan::list_archived_plans(root);
    if (!archive) return std::unexpected(error_text(archive.error()));
    for (auto& candidate : *archive)
      if (candidate.id == plan_id) {
        // Moving out of the list is fine as the loop stops right after and nothing reads the
        // emptied entry again.
        found = std::move(candidate);
        archived = true;
        break;
      }
  }
  if (!found) return std::unexpected(fmt::format("Plan '{}' not found (checked active and archived)", plan_id));
  // The archived flag is not passed on here; the text form is the one that receives it.
  if (json) return plan::plan_text(*found);
  return plan_detail_text(*found, archived);
}

// Gathers active plans, unreadable files and, when asked, archived plans before it picks a format,
// so both formats show the same sets.
ToolResult plan_listing(const std::filesystem::path& root, bool include_archived, bool json) {
  std::vector<std::string> unreadable;
  // list_plans fills the second argument with the files it could not read, so one bad file does
  // not have to fail the whole listing.
  auto active = plan::list_plans(root, unreadable);
  if (!active) return std::unexpected(error_text(active.error()));
  // A plan file that no longer reads is still a plan someone made: the
  // listing names it rather than reading as if there were none.
  std::string unreadable_text;
  if (!unreadable.empty()) {
    unreadable_text = fmt::format("\n{} plan file(s) in .cvn/plans do not read as a plan (left as they are):\n",
                                  unreadable.size());
    for (const auto& line : unreadable) unreadable_text += fmt::format("  {}\n", line);
  }
  // Stays empty when the archive was not asked for, so the JSON form then has an empty "archived"
  // array, while the text form leaves that section out.
  std::vector<plan::Plan> archived;
  if (include_archived) {
    auto listed = plan::list_archived_plans(root);
    if (!listed) return std::unexpected(error_text(listed.error()));
    archived = std::move(*listed);
  }
  // The unreadable list takes part in this test, so a folder holding nothing but damaged plan
  // files does not answer "No plans found".
  if (active->empty() && archived.empty() && unreadable.empty())
    return json ? std::string(R"({"active":[],"archived":[]})") : "No plans found. Use code_plan to create one.";
  if (json) {
    // Both arrays are created up front, so a reader finds both keys even when one is empty, as in
    // the fixed answer above.
    nlohmann::json value{{"active", nlohmann::json::array()}, {"archived", nlohmann::json::array()}};
    for (const auto& plan : *active) value["active"].push_back(plan::plan_value(plan));
    for (const auto& plan : archived) value["archived"].push_back(plan::plan_value(plan));
    // This key appears just when there is something to name, so readers of the JSON must treat it
    // as optional.
    if (!unreadable.empty()) value["unreadable"] = unreadable;
    return records::write_dynamic(value, true);
  }
  std::string text = "ACTIVE PLANS\n";
  if (active->empty()) text += "  (none)\n";
  for (const auto& plan : *active) text += plan_list_line(plan, false);
  if (include_archived) {
    text += "\nARCHIVED PLANS\n";
    if (archived.empty()) text += "  (none)\n";
    for (const auto& plan : archived) text += plan_list_line(plan, true);
  }
  return text + unreadable_text;
}

// Words match exactly, in lower case. "merged" is left out: code_plan_merge records that status
// once a branch has landed, and would take a sub-plan marked so by hand as already done. A word
// added here also belongs in the error text of code_plan_set_status.
std::optional<plan::SubPlanStatus> settable_status(std::string_view word) {
  using S = plan::SubPlanStatus;
  if (word == "pending") return S::Pending;
  if (word == "in_progress") return S::InProgress;
  if (word == "dispatched") return S::Dispatched;
  if (word == "completed") return S::Completed;
  if (word == "failed") return S::Failed;
  return std::nullopt;
}

}  // namespace

ToolResult code_plan_status(McpServerState& state, const nlohmann::json& arguments) {
  const std::filesystem::path root = plan::normalise_root(state.root);
  // An absent format compares unequal to "json", so a missing or unknown format gives the text
  // form and no error.
  const bool json = string_arg(arguments, "format") == "json";
  // With a plan_id, include_archived is not consulted: the lookup of a single plan falls back to
  // the archive by itself.
  if (auto plan_id = string_arg(arguments, "plan_id")) return one_plan_status(root, *plan_id, json);
  return plan_listing(root, handlers_workflow::bool_arg(arguments, "include_archived", false), json);
}

// Paths are checked and respelled before the plan is opened, so one bad path refuses the whole
// call and no claim from it is stored.
ToolResult code_plan_claim(McpServerState& state, const nlohmann::json& arguments) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  const auto plan_id = string_arg(arguments, "plan_id");
  if (!plan_id) return std::unexpected("Missing 'plan_id'");
  const auto sub_plan = string_arg(arguments, "sub_plan");
  if (!sub_plan) return std::unexpected("Missing 'sub_plan'");
  std::vector<std::string> files;
  // 'files' takes precedence: when it is given as an array, 'file' is not looked at.
  if (const auto* array = handlers_workflow::array_arg(arguments, "files")) {
    files = handlers_workflow::string_elements(*array);
    // The test is on the strings taken from the array. Without it an empty list would go through
    // and be reported as 0 files claimed.
    if (files.empty()) return std::unexpected("'files' array must not be empty");
  } else if (auto file = string_arg(arguments, "file")) {
    files.push_back(*file);
  } else {
    return std::unexpected("Missing 'files' (array) or 'file' (string)");
  }
  // A claim becomes a folder in the sub-plan's worktree: one that is
  // absolute or climbs out with ".." would make it outside the worktree.
  for (auto& file : files) {
    // The check runs on the path as it was given, before claim_key respells it. An empty key
    // leaves the given spelling in place.
    if (auto ok = plan::check_claimed_path(file); !ok) return std::unexpected(error_text(ok.error()));
    // Stored in one spelling, so that "./a.py" meets another's "a.py".
    if (std::string key = plan::claim_key(file); !key.empty()) file = std::move(key);
  }

  const std::filesystem::path root = plan::normalise_root(state.root);
  // modify_plan runs the change on the plan it loads. Its result has two levels: an error, which
  // includes a refusal from this function, and an empty value when there is no such plan. The two
  // tests below tell them apart.
  auto changed = plan::modify_plan(root, *plan_id, [&](plan::Plan& plan) -> base::Status {
    // Returning here leaves updated_at alone, so a refused claim does not pass for a change to the
    // plan.
    if (auto ok = plan::claim_files(plan, *sub_plan, files); !ok) return ok;
    plan.updated_at = plan::now_millis();
    return {};
  });
  if (!changed) return std::unexpected(error_text(changed.error()));
  if (!*changed) return std::unexpected(fmt::format("Plan '{}' not found", *plan_id));
  (void)state_writer::write_state(root);
  return fmt::format("{} file(s) claimed by sub-plan '{}': {}", files.size(), *sub_plan, fmt::join(files, ", "));
}

// The checks and the change share one modify_plan call, so the status written rests on the same
// plan that was checked. The state file and the notice follow after the change has gone through.
ToolResult code_plan_complete(McpServerState& state, const nlohmann::json& arguments) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  const auto plan_id = string_arg(arguments, "plan_id");
  if (!plan_id) return std::unexpected("Missing 'plan_id'");
  const auto sub_plan = string_arg(arguments, "sub_plan");
  if (!sub_plan) return std::unexpected("Missing 'sub_plan'");

  const std::filesystem::path root = plan::normalise_root(state.root);
  auto changed = plan::modify_plan(root, *plan_id, [&](plan::Plan& plan) -> base::Status {
    plan::SubPlan* sub = plan.find_sub_plan(*sub_plan);
    if (!sub) return base::fail("Sub-plan '{}' not found", *sub_plan);
    // Its branch and worktree are gone: completing it again would make the
    // next merge fail on a branch that no longer exists.
    if (sub->status == plan::SubPlanStatus::Merged) return base::fail("Sub-plan '{}' is already merged.", *sub_plan);
    // The result is used as the list of dependencies still in the way: empty lets the sub-plan
    // complete, anything else is named in the refusal.
    auto blockers = plan::completed_matching(plan, sub->depends_on);
    if (!blockers.empty())
      return base::fail("Cannot complete '{}' — depends_on not yet merged: {}. Complete and merge those first.",
                        *sub_plan, fmt::join(blockers, ", "));
    sub->status = plan::SubPlanStatus::Completed;
    // An earlier completion time is kept, so completing a sub-plan twice does not lengthen the
    // duration that timing_part shows.
    if (!sub->completed_at_ms) sub->completed_at_ms = plan::now_millis();
    sub->updated_at = plan::now_millis();
    plan.updated_at = plan::now_millis();
    return {};
  });
  if (!changed) return std::unexpected(error_text(changed.error()));
  if (!*changed) return std::unexpected(fmt::format("Plan '{}' not found", *plan_id));
  (void)state_writer::write_state(root);
  mcp::notify_info(fmt::format("▶ Sub-plan [{}] complete — ready to merge", *sub_plan));
  return fmt::format(
      "Sub-plan '{}' marked as completed. Run code_plan_merge(plan_id=\"{}\") to merge all completed sub-plans.",
      *sub_plan, *plan_id);
}

// Sets the status directly, without the depends_on check of code_plan_complete. Besides the status
// it changes just the two updated_at times: the pid, log, worktree and dispatch time stay as
// recorded.
ToolResult code_plan_set_status(McpServerState& state, const nlohmann::json& arguments) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  const auto plan_id = string_arg(arguments, "plan_id");
  if (!plan_id) return std::unexpected("Missing 'plan_id'");
  const auto sub_plan = string_arg(arguments, "sub_plan");
  if (!sub_plan) return std::unexpected("Missing 'sub_plan'");
  const auto word = string_arg(arguments, "status");
  if (!word) return std::unexpected("Missing 'status'");
  // Turned into a status before the plan is opened, so an unknown word changes nothing.
  const auto status = settable_status(*word);
  if (!status)
    return std::unexpected(
        fmt::format("Invalid status '{}'. Valid: pending, in_progress, dispatched, completed, failed", *word));

  const std::filesystem::path root = plan::normalise_root(state.root);
  // Lives outside the function passed to modify_plan because the reply needs it after that
  // function has returned.
  std::string old_name;
  auto changed = plan::modify_plan(root, *plan_id, [&](plan::Plan& plan) -> base::Status {
    plan::SubPlan* sub = plan.find_sub_plan(*sub_plan);
    if (!sub) return base::fail("Sub-plan '{}' not found", *sub_plan);
    // Must be read before the assignment below, or the reply would show the new status on both
    // sides of the arrow.
    old_name = plan::display_name(sub->status);
    sub->status = *status;
    sub->updated_at = plan::now_millis();
    plan.updated_at = plan::now_millis();
    return {};
  });
  if (!changed) return std::unexpected(error_text(changed.error()));
  if (!*changed) return std::unexpected(fmt::format("Plan '{}' not found", *plan_id));
  (void)state_writer::write_state(root);
  // The old status is shown by its display name, the new one as the word the caller gave, so the
  // two sides may differ in spelling.
  return fmt::format("Sub-plan '{}' status changed: {} → {}", *sub_plan, old_name, *word);
}

}  // namespace handlers_plan
