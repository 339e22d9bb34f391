// `code_diff_plan`: the files and definitions a branch changed since its
// base, rated by callers and tests, with a review checklist.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/regex.h"
#include "base/text.h"
#include "tools/navigation/conventions.h"
#include "tools/source/git_runner.h"
#include "tools/source/git_tools.h"

namespace handlers_git {
namespace {

struct DiffPlanEntry {
  std::string name;
  std::string file_path;
  std::uint64_t callers = 0;
  bool has_tests = false;
  std::uint64_t score() const { return callers + (has_tests ? 0 : 10); }
  bool high_risk() const { return callers > 0 && !has_tests; }
  std::string_view risk() const {
    if (has_tests || callers == 0) return "LOW";
    return callers > 5 ? "HIGH" : "MED";
  }
};

const base::Regex& definition_pattern() {
  static const base::Regex pattern =
      *base::Regex::compile(R"(^\+\s*(?:pub(?:\([^)]*\))?\s+)?(?:async\s+)?(?:fn|function|def|class|func)\s+(\w+))");
  return pattern;
}

std::string rule(size_t width) {
  std::string out;
  for (size_t i = 0; i < width; ++i) out += "─";
  return out;
}

// The name cut to at most 33 bytes on a character boundary, padded to 33
// characters.
std::string name_cell(std::string_view name) {
  size_t cut = std::min<size_t>(name.size(), 33);
  while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  std::string cell(name.substr(0, cut));
  size_t characters = 0;
  for (unsigned char c : cell)
    if ((c & 0xC0) != 0x80) ++characters;
  if (characters < 33) cell.append(33 - characters, ' ');
  return cell;
}

bool names_base(std::string_view error) {
  return error.find("unknown revision") != std::string_view::npos ||
         error.find("ambiguous argument") != std::string_view::npos ||
         error.find("bad revision") != std::string_view::npos;
}

}  // namespace

mcp::ToolResult handle_code_diff_plan(mcp::McpServerState& state, const nlohmann::json& arguments,
                                      mcp::RequestContext& context) {
  if (!git_is_installed(context))
    return std::unexpected(fmt::format("code_diff_plan requires git.\n{}", kGitInstallHint));
  const std::string base = handlers_core::text_or(arguments, "base", "main");
  const std::optional<std::string> path = handlers_core::optional_text(arguments, "path");
  const std::string range = fmt::format("{}...HEAD", base);
  const std::string no_changes = fmt::format(
      "📋 DIFF PLAN — no changed files found between {0} and HEAD.\nMake sure '{0}' exists and has diverged from HEAD.",
      base);

  std::vector<std::string> listing = {"diff", "--name-only"};
  for (auto& s : diff_switches(true, false)) listing.push_back(std::move(s));
  listing.insert(listing.end(), {"--end-of-options", range});
  auto listed = run_git(context, state.root, std::move(listing));
  std::vector<std::string> files;
  if (listed) {
    // Only a base git cannot resolve means "nothing to plan"; a broken
    // repository or configuration must not pass for an unchanged branch.
    if (!listed->success()) {
      const std::string error = output_text(listed->stderr_text);
      if (names_base(error)) return no_changes;
      return std::unexpected(fmt::format("git diff failed: {}", base::trim_white_space(error)));
    }
    const std::string text = output_text(listed->stdout_text);
    for (std::string_view line : base::split_lines(text)) {
      if (line.empty()) continue;
      if (path && line.find(*path) == std::string_view::npos) continue;
      files.emplace_back(line);
    }
  }
  if (files.empty()) return no_changes;

  std::vector<std::string> diff = {"diff", "--unified=0"};
  for (auto& s : diff_switches(true, true)) diff.push_back(std::move(s));
  diff.insert(diff.end(), {"--end-of-options", range});
  if (path) diff.insert(diff.end(), {"--", *path});
  auto diffed = run_git(context, state.root, std::move(diff));
  const std::string diff_text = diffed ? output_text(diffed->stdout_text) : std::string();

  std::set<std::string> names;
  for (std::string_view line : base::split_lines(diff_text))
    if (auto match = definition_pattern().find(line)) names.emplace(match->group(1));

  std::vector<DiffPlanEntry> entries;
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    auto nodes = (*access)->all_nodes();
    if (!nodes) return handlers_core::backend_failure(nodes.error());
    for (const std::string& name : names) {
      DiffPlanEntry entry{name, "", 0, false};
      auto found = std::find_if(nodes->begin(), nodes->end(), [&](const auto& node) { return node.name == name; });
      if (found != nodes->end()) {
        entry.file_path = found->file_path;
        if (auto callers = (*access)->callers_of(name)) entry.callers = callers->size();
        const std::string tests[] = {"test_" + name, name + "_test", "tests::" + name};
        entry.has_tests = std::any_of(nodes->begin(), nodes->end(), [&](const auto& node) {
          return std::any_of(std::begin(tests), std::end(tests),
                             [&](const std::string& t) { return node.name.find(t) != std::string::npos; });
        });
      }
      entries.push_back(std::move(entry));
    }
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const DiffPlanEntry& a, const DiffPlanEntry& b) { return a.score() > b.score(); });
  const bool any_high_risk = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.high_risk(); });

  std::string out = fmt::format("📋 DIFF PLAN — {} vs HEAD\n{}\n", base, rule(50));
  out += fmt::format("Changed: {} files · {} functions detected\n\n", files.size(), entries.size());
  out += "## Changed files\n";
  for (const std::string& file : files) out += fmt::format("  • {}\n", file);
  out += "\n";
  if (!entries.empty()) {
    out += "## Changed functions (sorted by risk)\n";
    out += "  Function                         Callers  Tests  Risk\n";
    out += fmt::format("  {}  {}  {}  {}\n", rule(31), rule(7), rule(5), rule(4));
    for (const DiffPlanEntry& e : entries)
      out += fmt::format("  {}  {:>7}  {:>5}  {}\n", name_cell(e.name), e.callers, e.has_tests ? "yes" : "no",
                         e.risk());
    out += "\n";
  }
  if (any_high_risk) {
    out += "## ⚠ High-risk changes — callers exist, no tests\n";
    for (const DiffPlanEntry& e : entries)
      if (e.high_risk())
        out += fmt::format("  • {} ({} callers{})\n", e.name, e.callers,
                           e.file_path.empty() ? std::string() : fmt::format(" — {}", e.file_path));
    out += "\n";
  }
  out += "## Review checklist\n";
  if (entries.empty()) out += "  [ ] No function-level changes detected — review file diffs directly\n";
  for (const DiffPlanEntry& e : entries) {
    out += fmt::format("  {}Verify {} — {} callers\n", e.high_risk() ? "[ ] !" : "[ ] ", e.name, e.callers);
    if (!e.has_tests) out += fmt::format("  [ ]  Add test coverage for {}\n", e.name);
  }
  out += "  [ ] Run code_build() to confirm it compiles\n";
  out += "  [ ] Run code_test() for the affected files\n";
  if (any_high_risk) out += "  [ ] Run code_impact() on high-risk functions above\n";
  return out;
}

}  // namespace handlers_git
