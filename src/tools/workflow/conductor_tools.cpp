// The conductor tools; see conductor_tools.h.
#include "tools/workflow/conductor_tools.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "conductor/conductor_daemon.h"
#include "conductor/conductor_records.h"
#include "conductor/contract_lister.h"
#include "conductor/feature_planning.h"
#include "conductor/premerge_gate.h"
#include "conductor/symbol_claims.h"
#include "parse/line_base.h"
#include "tools/workflow/workflow_arguments.h"

namespace handlers_conductor {

namespace {

using handlers_workflow::error_text;
using handlers_workflow::string_arg;
using handlers_workflow::trimmed_arg;

std::string_view severity_name(conductor::ConflictSeverity severity) {
  return records::Codec<conductor::ConflictSeverity>::text_of(severity);
}

}  // namespace

mcp::ToolResult code_claim_symbol(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const auto symbol = string_arg(arguments, "symbol");
  if (!symbol) return std::unexpected("Missing symbol");
  const std::uint64_t ttl = handlers_workflow::count_arg(arguments, "ttl_seconds").value_or(1800);
  const auto note = string_arg(arguments, "note");
  const auto outcome = conductor::claim_symbol(state.root.string(), *symbol, ttl, note);
  if (outcome.claimed) return fmt::format("Claimed `{}`.", *symbol);
  return fmt::format("`{}` is already claimed by {} ({}s ago){}.", *symbol, outcome.holder, outcome.age_seconds,
                     outcome.note ? ": " + *outcome.note : "");
}

mcp::ToolResult code_worktree_conflicts(mcp::McpServerState& state, const nlohmann::json& arguments) {
  std::vector<std::string> against;
  if (auto one = string_arg(arguments, "against"))
    against.push_back(*one);
  else if (const auto* many = handlers_workflow::array_arg(arguments, "against"))
    against = handlers_workflow::string_elements(*many);
  auto reports = conductor::worktree_conflicts(state.root, against, conductor::default_contract_lister());
  if (!reports) return std::unexpected(error_text(reports.error()));
  return conductor::format_worktree_conflicts(*reports);
}

mcp::ToolResult conductor_ci(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const auto base = trimmed_arg(arguments, "base");
  if (!base) return std::unexpected("Missing base ref");
  const auto head = trimmed_arg(arguments, "head");
  if (!head) return std::unexpected("Missing head ref");
  auto report = conductor::semantic_conflicts(state.root, *base, *head, conductor::default_contract_lister());
  if (!report) return std::unexpected(error_text(report.error()));
  if (report->conflicts.empty()) return fmt::format("✓ no semantic conflicts merging {} into {}", *head, report->base);
  std::string text = fmt::format("⛔ {} semantic conflict(s) merging {} into {}:\n", report->conflicts.size(), *head,
                                 report->base);
  for (const auto& conflict : report->conflicts)
    text += fmt::format("- [{}] {} — {}\n", severity_name(conflict.severity), conflict.symbol, conflict.reason);
  return text;
}

mcp::ToolResult conductor_plan(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const auto feature = trimmed_arg(arguments, "feature");
  if (!feature) return std::unexpected("Missing feature description");
  auto plan = conductor::plan_feature(state.root, *feature);
  if (!plan) return std::unexpected(error_text(plan.error()));
  return *plan;
}

mcp::ToolResult conductor_suggest(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const auto feature = trimmed_arg(arguments, "feature");
  if (!feature) return std::unexpected("Missing feature description");
  const std::uint64_t limit = handlers_workflow::clamped_count(arguments, "limit", 10, 50);
  auto suggestions = conductor::suggest_locations(state.root, *feature, limit);
  if (!suggestions) return std::unexpected(error_text(suggestions.error()));
  if (suggestions->empty()) return std::string("No suggestions found.");
  std::string text = fmt::format("Where to build \"{}\":\n", *feature);
  // Suggestions carry the node's stored row; people read lines from one.
  for (const auto& s : *suggestions)
    text += fmt::format("- {} ({}:{}) · score {:.2f} — {}\n", s.symbol, s.file, graph::display_line(s.line), s.score,
                        s.reason);
  return text;
}

}  // namespace handlers_conductor
