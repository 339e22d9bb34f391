// The one table of tools that may run without changing anything: scripts in
// code mode may call exactly these, and the remote console's read-only mode
// is limited to them as well.
//
// Tools that run commands the project defines (build, test, lint) are not in
// it: a project's build script can do anything, so those stay native tools
// that ask the user first.
#pragma once

#include <array>
#include <string_view>

namespace tool_policy {

inline constexpr std::array<std::string_view, 83> READ_ONLY_TOOLS = {
    "code_overview",          "code_summary",        "code_structure",        "code_signature",
    "code_get",               "code_context",        "code_search",           "code_grep",
    "code_files",             "code_toc",            "code_projects",         "code_callers",
    "code_callees",           "code_config_deps",    "code_owners",           "code_deps",
    "code_hierarchy",         "code_type_graph",     "code_taint",            "code_policy",
    "code_db_lineage",        "code_runtime",        "code_infra",            "code_service_map",
    "code_related",           "code_map",            "code_hotspots",         "code_trace",
    "code_impact",            "code_imports",        "code_type",             "code_type_usages",
    "code_slice",             "code_dataflow",       "code_cfg",              "code_cpg",
    "code_dead",              "code_cycles",         "code_duplicates",       "code_breaking_changes",
    "code_error_context",     "code_patterns_detected", "code_diff_context",  "code_semantic_diff",
    "code_diff_plan",         "code_changelog",      "code_history",          "code_route",
    "code_route_trace",       "code_schema",         "code_env",              "code_rules",
    "code_semantic_search",   "code_similar",        "code_smart_grep",       "code_test_for",
    "code_test_coverage",     "code_verify_edit",    "code_worktree_conflicts", "code_profile",
    "code_plan_status",       "code_plan_wait",      "code_prompt_components", "code_prompt_component",
    "code_prompt_pipeline",   "code_quick",          "intent_classify",       "doc_get",
    "doc_list",               "doc_query",           "doc_toc",               "deliberation_result",
    "deliberation_status",    "squad_members",       "squad_status",          "squad_conflicts",
    "conductor_ci",           "conductor_suggest",   "conductor_plan",        "code_query",
    "remember",               "code_closure",        "code_compat_check",
};

// Tools that run project-defined commands. Their script wrappers stay (a call
// through them is refused like any other state-changing tool), but the texts
// that describe code mode to agents do not offer them.
inline constexpr std::array<std::string_view, 3> PROJECT_COMMAND_TOOLS = {
    "code_build", "code_test", "code_lint"};

// Exact, case-sensitive membership.
bool is_read_only(std::string_view tool);
bool runs_project_commands(std::string_view tool);

}  // namespace tool_policy
