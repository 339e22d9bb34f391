// `code_plan` and `code_plan_update`; see plan_tools.h.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/confine_path.h"
#include "base/text.h"
#include "index/ignore_patterns.h"
#include "index/source_collection.h"
#include "mcp/notifications.h"
#include "plan/claims.h"
#include "plan/lifecycle.h"
#include "plan/plan_files.h"
#include "plan/plan_store.h"
#include "plan/state_writer.h"
#include "plan/worktrees.h"
#include "tools/workflow/plan_title_shown.h"
#include "tools/workflow/plan_tools.h"
#include "tools/workflow/workflow_arguments.h"
#include "workspace/project_config_record.h"

namespace handlers_plan {

namespace {

using handlers_workflow::error_text;

std::string worktree_text(const plan::SubPlan& sub) { return sub.worktree_path.value_or("(none)"); }

// The worktrees branch from the last commit: edits of tracked files not yet
// committed in the project are in none of them, so the agents work on the
// older text and the merge later stops at those files. Said once, when the
// plan is made; nothing when the tree is clean or cannot be read.
std::string uncommitted_notice(const std::filesystem::path& root) {
  auto entries = plan::uncommitted_work(root);
  if (!entries) return "";
  std::vector<std::string> tracked;
  for (const auto& entry : *entries)
    if (!entry.starts_with("??")) tracked.push_back(entry);
  if (tracked.empty()) return "";
  constexpr std::size_t kShown = 5;
  std::string shown;
  for (std::size_t i = 0; i < tracked.size() && i < kShown; ++i) shown += (i == 0 ? "" : ", ") + tracked[i];
  if (tracked.size() > kShown) shown += fmt::format(" … and {} more", tracked.size() - kShown);
  return fmt::format(
      "\nNote: {} uncommitted change(s) in the project ({}) are not in the worktrees, which start from the last "
      "commit; commit them first if the agents need them.\n",
      tracked.size(), shown);
}

// One element of `sub_plans`: its name checked, its claims expanded
// (a claim may not leave the project), in the order given.
base::Result<plan::SubPlanSpec> read_spec(const std::filesystem::path& root, const nlohmann::json& element) {
  if (!element.is_object() || !element.contains("name") || !element["name"].is_string())
    return base::fail("sub_plan missing 'name'");
  plan::SubPlanSpec spec;
  spec.name = element["name"].get<std::string>();
  if (auto ok = plan::validate_sub_plan_name(spec.name); !ok) return std::unexpected(ok.error());
  // A field misnamed (`files` for `claimed_files`) would be passed over,
  // and the plan made without the claims the caller meant. (The types of
  // the fields named are the schema's, checked before the call.)
  for (const auto& [key, value] : element.items())
    if (key != "name" && key != "description" && key != "claimed_files" && key != "depends_on")
      return base::fail("sub-plan '{}': unknown field '{}' (its fields: name, description, claimed_files, depends_on)",
                        spec.name, key);
  spec.description = handlers_workflow::string_arg(element, "description").value_or("");
  if (const auto* claims = handlers_workflow::array_arg(element, "claimed_files"))
    for (const auto& pattern : handlers_workflow::string_elements(*claims)) {
      auto files = plan::expand_claimed_globs(root, pattern);
      if (!files) return std::unexpected(files.error());
      spec.claimed_files.insert(spec.claimed_files.end(), files->begin(), files->end());
    }
  if (const auto* depends = handlers_workflow::array_arg(element, "depends_on"))
    spec.depends_on = handlers_workflow::string_elements(*depends);
  return spec;
}

// A worktree root inside the project is taken only where the index leaves
// it out (a hidden folder, an ignored one): elsewhere the next index would
// read every worktree's files as the project's own, each symbol once more
// per sub-plan, and searches, callers and counts would answer from copies.
// Said before any plan, branch or worktree is made.
base::Status check_worktree_root(const std::filesystem::path& root, const std::optional<std::string>& worktree_root) {
  if (!worktree_root) return {};
  const std::filesystem::path worktree = plan::worktree_path_for(root, "x", worktree_root);
  auto inside = base::confine_to_root(root, worktree);
  if (!inside) return {};
  std::error_code ec;
  const std::filesystem::path resolved_root = std::filesystem::weakly_canonical(root, ec);
  const std::string relative = (ec ? *inside : inside->lexically_relative(resolved_root)).generic_string();
  auto config = workspace::ProjectConfig::load_existing(root);
  const indexing::IgnorePatterns patterns =
      indexing::load_ignore_patterns(root, config ? config->exclude_paths : indexing::IgnorePatterns{});
  if (relative.empty() || relative.starts_with("..") || !indexing::walk_enters_folder(root, relative, patterns))
    return {};
  return base::fail(
      "worktree_root '{}' puts the worktrees inside the project ({}), where the next index would read each "
      "worktree's files as the project's own; give a folder outside the project (without worktree_root they go "
      "beside it, in {}), or one the index leaves out (a hidden folder such as .worktrees, or one named in "
      ".cvnignore)",
      base::lossy_utf8(*worktree_root), base::lossy_utf8(worktree.parent_path().string()),
      base::lossy_utf8(plan::worktree_path_for(root, "x", std::nullopt).parent_path().string()));
}

std::optional<std::string> adopted_plan_text(const std::vector<plan::Plan>& plans,
                                             const std::vector<std::string>& names) {
  for (const auto& candidate : plans) {
    if (candidate.sub_plans.size() != names.size()) continue;
    bool same = true;
    for (std::size_t i = 0; same && i < names.size(); ++i) same = candidate.sub_plans[i].name == names[i];
    if (!same) continue;
    std::string text = fmt::format("Adopted existing plan: {}\nTitle: {}\n", candidate.id,
                                   shown_plan_title(candidate.title, kShownTitleCharacters));
    for (const auto& sub : candidate.sub_plans)
      text += fmt::format("  {} — {}  worktree: {}\n", sub.name, plan::display_name(sub.status), worktree_text(sub));
    return text;
  }
  return std::nullopt;
}

// Builds, checks and saves the new plan whose id `plan` already holds.
base::Status create_plan(const std::filesystem::path& root, plan::Plan& plan, const nlohmann::json& elements,
                         const std::optional<std::string>& worktree_root) {
  for (const auto& element : elements) {
    auto spec = read_spec(root, element);
    if (!spec) return std::unexpected(spec.error());
    plan.sub_plans.push_back(plan::SubPlan::create(plan.id, std::move(spec->name), std::move(spec->description),
                                                   std::move(spec->claimed_files), std::move(spec->depends_on)));
  }
  if (auto ok = plan::check_claim_overlap(plan.sub_plans); !ok) return ok;
  if (auto order = plan::topo_order_sub_plans(plan.sub_plans); !order) return std::unexpected(order.error());
  // Saved (still pending) before any worktree is made: a server killed while
  // git makes them leaves a plan that names their branches, which
  // code_plan_delete tears down, not worktrees and branches no plan knows.
  if (auto ok = plan::save_plan(root, plan); !ok) return ok;
  if (auto ok = plan::create_worktrees(root, plan, worktree_root); !ok) return ok;
  plan.status = plan::PlanStatus::InProgress;
  plan.updated_at = plan::now_millis();
  return plan::save_plan(root, plan);
}

}  // namespace

ToolResult code_plan(McpServerState& state, const nlohmann::json& arguments) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  // A blank title is no title: the plan would be listed as "" among the
  // others, which no agent can tell apart.
  const std::string title = handlers_workflow::trimmed_arg(arguments, "title")
                                ? handlers_workflow::string_arg(arguments, "title").value_or("untitled")
                                : std::string("untitled");
  const std::string description = handlers_workflow::string_arg(arguments, "description").value_or("");
  const bool adopt = handlers_workflow::bool_arg(arguments, "adopt_existing", false);
  const auto worktree_root = handlers_workflow::string_arg(arguments, "worktree_root");
  const nlohmann::json* elements = handlers_workflow::array_arg(arguments, "sub_plans");
  if (!elements) return std::unexpected("Missing 'sub_plans' array");
  // Refused before any name is read or claim expanded: a list of
  // thousands would otherwise make as many branches and worktrees.
  if (auto ok = plan::check_sub_plan_count(elements->size()); !ok) return std::unexpected(error_text(ok.error()));
  const std::filesystem::path root = plan::normalise_root(state.root);
  if (auto ok = check_worktree_root(root, worktree_root); !ok) return std::unexpected(error_text(ok.error()));

  if (adopt) {
    auto plans = plan::list_plans(root);
    if (!plans) return std::unexpected(error_text(plans.error()));
    if (auto text = adopted_plan_text(*plans, plan::plan_names(*elements))) return *text;
  }

  // The id is reserved until the first save, so a second plan made in the
  // same millisecond (here or in another server) never takes it.
  auto created = plan::new_plan(root, title, description);
  if (!created) return std::unexpected(error_text(created.error()));
  plan::Plan plan = std::move(*created);
  if (auto ok = create_plan(root, plan, *elements, worktree_root); !ok) {
    plan::release_plan_id(root, plan.id);
    return std::unexpected(error_text(ok.error()));
  }
  (void)state_writer::write_state(root);

  mcp::notify_info(fmt::format("▶ Plan created: {} sub-plans — {}", plan.sub_plans.size(), shown_plan_title(plan.title)));
  for (const auto& sub : plan.sub_plans)
    mcp::notify_info(fmt::format("▶ Sub-plan [{}] dispatched → branch {}", sub.name, sub.branch));

  std::string text =
      fmt::format("Plan created: {}\nTitle: {}\nSub-plans ({}):\n", plan.id,
                  shown_plan_title(plan.title, kShownTitleCharacters), plan.sub_plans.size());
  for (const auto& sub : plan.sub_plans)
    text += fmt::format("  {} — branch: {}  worktree: {}\n", sub.name, sub.branch, worktree_text(sub));
  text += fmt::format(
      "\nNext: run code_plan_complete(plan_id=\"{0}\", sub_plan=\"<name>\") when each sub-plan is done, then "
      "code_plan_merge(plan_id=\"{0}\").\n",
      plan.id);
  text += uncommitted_notice(root);
  return text;
}

ToolResult code_plan_update(McpServerState& state, const nlohmann::json& arguments) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  const auto plan_id = handlers_workflow::string_arg(arguments, "plan_id");
  if (!plan_id) return std::unexpected("Missing 'plan_id'");
  const auto worktree_root = handlers_workflow::string_arg(arguments, "worktree_root");
  const nlohmann::json* elements = handlers_workflow::array_arg(arguments, "sub_plans");
  if (!elements) return std::unexpected("Missing 'sub_plans' array");
  if (auto ok = plan::check_sub_plan_count(elements->size()); !ok) return std::unexpected(error_text(ok.error()));
  const std::filesystem::path root = plan::normalise_root(state.root);
  if (auto ok = check_worktree_root(root, worktree_root); !ok) return std::unexpected(error_text(ok.error()));

  std::vector<plan::SubPlanSpec> specs;
  for (const auto& element : *elements) {
    auto spec = read_spec(root, element);
    if (!spec) return std::unexpected(error_text(spec.error()));
    specs.push_back(std::move(*spec));
  }
  auto report = plan::update_plan(root, *plan_id, specs, worktree_root);
  if (!report) return std::unexpected(error_text(report.error()));

  std::string text = fmt::format("Plan '{}' updated:\n", *plan_id);
  std::string_view rest = *report;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    text += fmt::format("  {}\n", line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return text;
}

}  // namespace handlers_plan
