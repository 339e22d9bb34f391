// The conductor tools; see conductor_tools.h.
#include "tools/workflow/conductor_tools.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "analysis/diff/contract_changes.h"
#include "conductor/conductor_daemon.h"
#include "conductor/conductor_records.h"
#include "conductor/contract_lister.h"
#include "conductor/feature_planning.h"
#include "conductor/premerge_gate.h"
#include "conductor/git_helpers.h"
#include "conductor/symbol_claims.h"
#include "parse/language.h"
#include "parse/line_base.h"
#include "tools/workflow/workflow_arguments.h"

namespace handlers_conductor {

namespace {

using handlers_workflow::error_text;
using handlers_workflow::string_arg;
using handlers_workflow::trimmed_arg;

// The word comes from the record codec and not from a second table here, so a report shows the
// same text the records use for a severity.
std::string_view severity_name(conductor::ConflictSeverity severity) {
  return records::Codec<conductor::ConflictSeverity>::text_of(severity);
}

// The contract check reads the declarations of Python, Rust, Go, C and
// TypeScript/JavaScript files only. A source file of another language that
// either side changed since their merge base was never looked at, so a
// clean verdict says nothing of it: the answer names such files.
std::string unchecked_languages_note(const std::filesystem::path& root, const std::string& merge_base,
                                     const std::vector<std::string>& refs) {
  // Both lists keep the order of first sight: the files are named one by one, the languages only
  // once each in the heading.
  std::vector<std::string> files;
  std::vector<std::string> languages;
  for (const std::string& ref : refs) {
    // Each ref is compared with the merge base on its own, so a change on either side is seen.
    // `--no-renames` lists a moved file under its old and its new path, and `--end-of-options`
    // keeps a ref that begins with a dash from being read as a git option.
    auto listed = conductor::run_git(root, {"diff", "--name-only", "--no-renames", "--end-of-options", merge_base, ref});
    // A diff that could not run or that git refused adds no files, and the other refs are still
    // looked at; the note is an extra and must not turn a finished check into an error.
    if (!listed || !listed->success()) continue;
    for (const std::string& file : conductor::split_git_lines(listed->stdout_text)) {
      // A path the contract reader knows a language for was covered by the check itself, so it
      // does not belong in this note.
      if (file.empty() || analyze::language_of_path(file)) continue;
      const std::size_t dot = file.rfind('.');
      const std::size_t slash = file.rfind('/');
      // A dot before the last slash belongs to a directory, not to an extension: in
      // `pkg.d/Makefile` the dot is at 3 and the slash at 5, so the file is skipped.
      if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) continue;
      const parser::Language language = parser::language_from_extension(file.substr(dot + 1));
      // Files the parser has no language for, such as plain data, are not source that went unread,
      // so they stay out of the note.
      if (language == parser::Language::Unknown || language == parser::Language::Astro) continue;
      // The same file may have changed on both sides, and would otherwise be counted and listed
      // twice.
      if (std::find(files.begin(), files.end(), file) != files.end()) continue;
      files.push_back(file);
      const std::string name(parser::language_name(language));
      if (std::find(languages.begin(), languages.end(), name) == languages.end()) languages.push_back(name);
    }
  }
  if (files.empty()) return "";
  // The note opens with its own line break, which the callers count on when they append it to a
  // verdict.
  std::string note = fmt::format("\nNot checked: {} changed file(s) in {}, whose declarations this check does not read:\n",
                                 files.size(), fmt::join(languages, ", "));
  for (std::size_t i = 0; i < files.size() && i < 10; ++i) note += fmt::format("  {}\n", files[i]);
  // The count in the heading is the full one, so with 13 files ten are named and this line
  // accounts for the other 3.
  if (files.size() > 10) note += fmt::format("  ... and {} more\n", files.size() - 10);
  return note;
}

}  // namespace

// Claims a symbol for `ttl_seconds`, or 1800 seconds (half an hour) when none is given. A symbol
// held by somebody else is an ordinary answer and not a tool error: the agent is told the holder,
// the age of the claim and the holder's note, if there is one, and decides for itself.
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
  // `against` may be one ref as a string or a list of them. With neither, the empty list is passed
  // on and `worktree_conflicts` decides what that covers.
  if (auto one = string_arg(arguments, "against"))
    against.push_back(*one);
  else if (const auto* many = handlers_workflow::array_arg(arguments, "against"))
    against = handlers_workflow::string_elements(*many);
  auto reports = conductor::worktree_conflicts(state.root, against, conductor::default_contract_lister());
  if (!reports) return std::unexpected(error_text(reports.error()));
  std::string text = conductor::format_worktree_conflicts(*reports);
  for (const auto& report : *reports) {
    // Each report has its own base, so the note is built per report: `HEAD` is this worktree's
    // side and `report.other` the one it was compared with.
    const std::string note = unchecked_languages_note(state.root, report.base, {"HEAD", report.other});
    // The separator is added only when the text does not already end a line, so the "vs" line
    // always starts on a fresh one.
    if (!note.empty()) text += fmt::format("{}vs {}:{}", text.ends_with('\n') ? "" : "\n", report.other, note);
  }
  return text;
}

// Both refs are required and nothing is guessed for a missing one. Conflicts found are a
// successful answer with one line each; the error path is kept for a check that could not be made.
mcp::ToolResult conductor_ci(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const auto base = trimmed_arg(arguments, "base");
  if (!base) return std::unexpected("Missing base ref");
  const auto head = trimmed_arg(arguments, "head");
  if (!head) return std::unexpected("Missing head ref");
  auto report = conductor::semantic_conflicts(state.root, *base, *head, conductor::default_contract_lister());
  if (!report) return std::unexpected(error_text(report.error()));
  // Needs `report->base`, so it can only be computed once the check has succeeded. It is added to
  // both outcomes below, with or without conflicts.
  const std::string note = unchecked_languages_note(state.root, report->base, {*base, *head});
  if (report->conflicts.empty())
    return fmt::format("✓ no semantic conflicts merging {} into {}", *head, report->base) +
           (note.empty() ? "" : "\n" + note);
  std::string text = fmt::format("⛔ {} semantic conflict(s) merging {} into {}:\n", report->conflicts.size(), *head,
                                 report->base);
  for (const auto& conflict : report->conflicts)
    text += fmt::format("- [{}] {} — {}\n", severity_name(conflict.severity), conflict.symbol, conflict.reason);
  return text + note;
}

// Only checks the argument and unwraps the result: the planner's text is returned as it is, and
// its error becomes the tool's error.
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
  // The default is 10 suggestions and the cap passed along is 50, which bounds the length of the
  // answer.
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
