// The tool table and the dispatcher; see tool_dispatcher.h.
#include "mcp/tool_dispatcher.h"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

#include "base/edit_distance.h"

namespace mcp {
namespace {

using S = ToolSubsystem;

// Maps tool names to handlers and runs them. Construction gives each row below a handler that
// refuses; set_handler then replaces handlers in place, along with their time limits, but cannot
// add names. A call goes through dispatch_tool: find the handler, check the arguments, run it; a
// name that is not found is compared with the second list to suggest a spelling. The handler and
// limit maps are read and written here without a lock, so set_handler must not overlap with calls
// on the same table.
constexpr ToolTableRow kRows[] = {
    // code navigation
    {"code_overview", S::Navigation}, {"code_structure", S::Navigation}, {"code_signature", S::Navigation},
    {"code_get", S::Navigation}, {"code_context", S::Navigation}, {"code_search", S::Navigation},
    {"code_callers", S::Navigation}, {"code_callees", S::Navigation}, {"code_error_context", S::Navigation},
    {"code_grep", S::Navigation}, {"code_files", S::Navigation}, {"code_projects", S::Navigation},
    {"code_switch_project", S::Navigation}, {"code_quick", S::Navigation}, {"code_related", S::Navigation},
    {"code_map", S::Navigation}, {"code_hotspots", S::Navigation}, {"code_summary", S::Navigation},
    {"intent_classify", S::Navigation}, {"code_toc", S::Navigation}, {"code_biography", S::Navigation},
    // source, schema and history
    {"code_diff_context", S::SourceHistory}, {"code_semantic_diff", S::SourceHistory},
    {"code_diff_plan", S::SourceHistory}, {"code_breaking_changes", S::SourceHistory},
    {"code_changelog", S::SourceHistory}, {"code_schema", S::SourceHistory}, {"code_route", S::SourceHistory},
    {"code_env", S::SourceHistory}, {"doc_index", S::SourceHistory}, {"doc_list", S::SourceHistory},
    {"doc_toc", S::SourceHistory}, {"doc_get", S::SourceHistory}, {"doc_query", S::SourceHistory},
    {"code_smart_read", S::SourceHistory}, {"code_smart_grep", S::SourceHistory},
    {"code_smart_diff", S::SourceHistory}, {"code_smart_context", S::SourceHistory},
    {"code_embed_index", S::SourceHistory}, {"code_semantic_search", S::SourceHistory},
    {"code_similar", S::SourceHistory},
    // analysis
    {"code_trace", S::Analysis}, {"code_config_deps", S::Analysis}, {"code_owners", S::Analysis},
    {"code_deps", S::Analysis}, {"code_hierarchy", S::Analysis}, {"code_type_graph", S::Analysis},
    {"code_taint", S::Analysis}, {"code_taint_audit", S::Analysis}, {"code_policy", S::Analysis},
    {"code_db_lineage", S::Analysis}, {"code_runtime", S::Analysis}, {"code_infra", S::Analysis},
    {"code_service_map", S::Analysis}, {"code_imports", S::Analysis}, {"code_type", S::Analysis},
    {"code_impact", S::Analysis}, {"code_route_trace", S::Analysis}, {"code_type_usages", S::Analysis},
    // refactoring
    {"code_safe_move", S::Refactoring}, {"code_verify_edit", S::Refactoring}, {"code_slice", S::Refactoring},
    {"code_dataflow", S::Refactoring}, {"code_cfg", S::Refactoring}, {"code_cpg", S::Refactoring},
    {"code_rename_symbol", S::Refactoring}, {"code_propagate", S::Refactoring},
    {"code_apply_batch", S::Refactoring}, {"code_history", S::Refactoring}, {"code_revert", S::Refactoring},
    // quality and pattern reasoning
    {"code_cycles", S::Quality}, {"code_duplicates", S::Quality}, {"code_dead", S::Quality},
    {"code_patterns_detected", S::Quality}, {"code_test_for", S::Quality}, {"code_test_coverage", S::Quality},
    {"code_annotate", S::Quality}, {"code_pattern_fix", S::Quality}, {"code_deadgame", S::Quality},
    // memory
    {"code_prompt_components", S::Memory}, {"code_prompt_component", S::Memory},
    {"code_prompt_pipeline", S::Memory}, {"code_knowledge", S::Memory}, {"code_memory", S::Memory},
    {"code_config", S::Memory}, {"code_checkpoint", S::Memory},
    // workflow: plans
    {"code_plan", S::Workflow}, {"code_plan_status", S::Workflow}, {"code_plan_claim", S::Workflow},
    {"code_plan_complete", S::Workflow}, {"code_plan_set_status", S::Workflow}, {"code_plan_merge", S::Workflow},
    {"code_plan_delete", S::Workflow}, {"code_plan_archive", S::Workflow}, {"code_plan_update", S::Workflow},
    {"code_plan_dry_merge", S::Workflow}, {"code_plan_dispatch", S::Workflow},
    {"code_plan_reconcile", S::Workflow}, {"code_plan_wait", S::Workflow},
    // workflow: build, run and project rules
    {"code_build", S::Workflow}, {"code_test", S::Workflow}, {"code_lint", S::Workflow}, {"code_exec", S::Workflow},
    {"code_patterns", S::Workflow}, {"code_rules", S::Workflow}, {"code_profile", S::Workflow},
    // workflow: conductor, squad, query and session notes
    {"code_worktree_conflicts", S::Workflow}, {"code_claim_symbol", S::Workflow}, {"squad_say", S::Workflow},
    {"squad_members", S::Workflow}, {"squad_skill", S::Workflow}, {"squad_launch", S::Workflow},
    {"squad_add_member", S::Workflow}, {"squad_status", S::Workflow}, {"squad_conflicts", S::Workflow},
    {"conductor_ci", S::Workflow}, {"conductor_suggest", S::Workflow}, {"conductor_plan", S::Workflow},
    {"code_query", S::Workflow}, {"note", S::Workflow}, {"remember", S::Workflow}, {"code_closure", S::Workflow},
    {"code_compat_check", S::Workflow},
    // workflow: deliberation
    {"deliberation_start", S::Workflow}, {"deliberation_opinion", S::Workflow},
    {"deliberation_status", S::Workflow}, {"deliberation_result", S::Workflow},
    // this server's own
    {"code_agenda", S::Agenda},
};

// Candidates for spelling suggestions, not a copy of kRows: cvn_run is here without a row, while
// code_plan and code_owners have rows but are not here. A tool added to kRows is suggested for a
// near miss only once its name is added here too. Order counts, since the earlier name wins a tie.
constexpr std::string_view kKnownToolNames[] = {
    "code_overview", "code_structure", "code_signature", "code_get", "code_context", "code_search",
    "code_callers", "code_callees", "code_error_context", "code_grep", "code_files", "code_projects",
    "code_switch_project", "code_quick", "code_related", "code_map", "code_hotspots", "code_summary",
    "code_toc", "code_diff_context", "code_diff_plan", "code_trace", "code_imports", "code_type", "code_dead",
    "code_patterns_detected", "code_cycles", "code_duplicates", "code_breaking_changes", "code_safe_move",
    "code_verify_edit", "code_slice", "code_dataflow", "code_cfg", "code_cpg", "code_test_for",
    "code_changelog", "code_annotate", "code_schema", "code_route", "code_env", "code_rename_symbol",
    "code_propagate", "code_impact", "code_worktree_conflicts", "code_claim_symbol", "squad_say",
    "squad_skill", "code_route_trace", "code_type_usages", "code_build", "code_test", "code_lint", "code_exec",
    "code_knowledge", "code_patterns", "code_rules", "code_memory", "code_config", "code_deadgame",
    "code_agenda", "code_checkpoint", "code_smart_read", "code_smart_grep", "code_smart_diff",
    "code_smart_context", "code_embed_index", "code_semantic_search", "code_similar", "code_biography",
    "cvn_run", "deliberation_start", "deliberation_opinion", "deliberation_status", "deliberation_result",
    "doc_index", "doc_list", "doc_toc", "doc_get", "doc_query",
};

}  // namespace

// The label is placed before the word "tools" in not_built_text, so a new one has to read well
// there.
std::string_view subsystem_label(ToolSubsystem subsystem) {
  switch (subsystem) {
    case S::Navigation: return "code navigation";
    case S::SourceHistory: return "source, schema and history";
    case S::Analysis: return "analysis";
    case S::Refactoring: return "refactoring";
    case S::Quality: return "quality";
    case S::Memory: return "memory";
    case S::Workflow: return "workflow";
    case S::Agenda: return "agenda";
  }
  // Reached only by a value that is none of the enumerators above; without a return here such a
  // value would run off the end of the function, which is undefined behaviour.
  return "tool";
}

// For code_toc in Navigation this gives "code_toc is not available in this build yet: the code
// navigation tools are not built." The same text serves as the catalogue's description and as the
// placeholder handler's refusal.
std::string not_built_text(std::string_view name, ToolSubsystem subsystem) {
  return fmt::format("{} is not available in this build yet: the {} tools are not built.", name,
                     subsystem_label(subsystem));
}

// A view of static storage: it stays valid for the whole run and the caller owns nothing.
std::span<const ToolTableRow> tool_table_rows() { return kRows; }
std::span<const std::string_view> known_tool_names() { return kKnownToolNames; }

// After this, find succeeds for every name in kRows, built or not. A name repeated in kRows would
// keep its first row, as emplace leaves an existing key alone.
ToolTable::ToolTable() {
  for (const auto& row : kRows) {
    std::string text = not_built_text(row.name, row.subsystem);
    handlers_.emplace(std::string(row.name),
                      [text](McpServerState&, const nlohmann::json&, RequestContext&) -> ToolResult {
                        // Returned as an error, so call_tool takes its refusal path: the call is
                        // not added to the session's totals, and its argument check may put a
                        // message about a wrong type in place of this text.
                        return std::unexpected(text);
                      });
  }
}

ToolTimeLimit fixed_tool_limit(std::chrono::milliseconds span) {
  return [span](const nlohmann::json&) { return RequestLimit::fixed(span); };
}

// Not the same as passing an empty ToolTimeLimit: set_handler stores this callable and limit_for
// then answers none(), whereas an empty one leaves the tool on the session default.
ToolTimeLimit unlimited_tool_limit() {
  return [](const nlohmann::json&) { return RequestLimit::none(); };
}

bool ToolTable::set_handler(std::string_view name, ToolHandler handler, ToolTimeLimit limit) {
  auto it = handlers_.find(name);
  // A name without a row is turned down and nothing changes. cvn_run is such a name; call_tool
  // takes its handler from the hooks instead.
  if (it == handlers_.end()) return false;
  it->second = std::move(handler);
  // The limit belongs to the handler just set. Leaving an old entry when no limit is given would
  // hold the new handler to its predecessor's time.
  if (limit)
    limits_.insert_or_assign(std::string(name), std::move(limit));
  else if (auto old = limits_.find(name); old != limits_.end())
    limits_.erase(old);
  return true;
}

RequestLimit ToolTable::limit_for(std::string_view name, const nlohmann::json& arguments) const {
  auto it = limits_.find(name);
  // Covers both a tool set without a limit and a name the table does not hold.
  if (it == limits_.end()) return RequestLimit::session_default();
  try {
    // Worked out per call, since a limit may depend on the arguments; these come from the caller
    // and may have a shape the callable throws on.
    return it->second(arguments);
  } catch (...) {
    // A limit that cannot be worked out must not keep the call from running.
    return RequestLimit::session_default();
  }
}

// The pointer refers into the table, so it must not outlive it. Non-null does not mean the tool is
// built, as placeholders are found too.
const ToolHandler* ToolTable::find(std::string_view name) const {
  auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : &it->second;
}

std::optional<std::string> ToolTable::refused_arguments(std::string_view name, const nlohmann::json& arguments) const {
  // With no check installed, all arguments pass on to the handler.
  if (!argument_check_) return std::nullopt;
  return argument_check_(name, arguments);
}

std::optional<std::string_view> closest_tool_name(std::string_view name) {
  std::optional<std::string_view> best;
  size_t best_distance = 0;
  for (std::string_view candidate : kKnownToolNames) {
    size_t distance = base::edit_distance(name, candidate);
    // The first candidate is taken whatever its distance, because best_distance starts at 0 and
    // nothing could be below it. After that only a strictly smaller distance wins: code_cg is one
    // insertion from both code_cfg and code_cpg, and gives code_cfg, which is listed first.
    if (!best || distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  // The bound is the same for short and long names. code_grap is one substitution from code_grep
  // and is matched; plain grep is five insertions away from it and gets no suggestion.
  if (best && best_distance <= 3) return best;
  return std::nullopt;
}

// The bare path: unlike call_tool it applies no hooks, compression, output cap or session
// accounting, and hands back the handler's result as it is.
ToolResult dispatch_tool(const ToolTable& table, McpServerState& state, std::string_view name,
                         const nlohmann::json& arguments, RequestContext& context) {
  if (const ToolHandler* handler = table.find(name)) {
    // Comes before the handler, so refused arguments cause no side effects. The refusal is an
    // error here, while call_tool wraps the same text as a tool result with isError set.
    if (auto refused = table.refused_arguments(name, arguments)) return std::unexpected(std::move(*refused));
    return (*handler)(state, arguments, context);
  }
  if (auto closest = closest_tool_name(name))
    return std::unexpected(fmt::format("Unknown tool: {} (did you mean `{}`?)", name, *closest));
  // Reached when no known name is within three edits, so the text points to ways of finding the
  // right name instead.
  return std::unexpected(fmt::format(
      "Unknown tool: {} — try `cvn.call('code_grep', ...)` or check the cvn_run description for the full "
      "wrapper list",
      name));
}

}  // namespace mcp
