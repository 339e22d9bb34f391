// `code_diff_plan`: the files and definitions a branch changed since its
// base, rated by callers and tests, with a review checklist.
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "tools/navigation/call_sites.h"
#include "tools/navigation/list_filters.h"
#include "tools/navigation/conventions.h"
#include "tools/source/git_runner.h"
#include "tools/source/git_tools.h"
#include "tools/source/symbol_changes.h"

namespace handlers_git {
namespace {

struct DiffPlanEntry {
  std::string name;
  std::string file_path;
  std::string id;  // the node's, whose own callers are counted
  std::uint64_t callers = 0;
  bool has_tests = false;
  std::uint64_t score() const { return callers + (has_tests ? 0 : 10); }
  bool high_risk() const { return callers > 0 && !has_tests; }
  std::string_view risk() const {
    if (has_tests || callers == 0) return "LOW";
    return callers > 5 ? "HIGH" : "MED";
  }
};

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

  const std::optional<std::string> git_root = resolve_git_root(state, context);
  if (!git_root) return std::unexpected(not_a_repository_text("code_diff_plan"));
  const GitPathMap paths = git_path_map_for_root(context, state.root, *git_root);

  std::vector<std::string> listing = {"diff", "--name-only"};
  for (auto& s : diff_switches(true, false)) listing.push_back(std::move(s));
  listing.insert(listing.end(), {"--end-of-options", range});
  auto listed = run_git(context, *git_root, std::move(listing));
  if (!listed) return std::unexpected(fmt::format("Failed to run git diff: {}", listed.error().message()));
  // Only a base git cannot resolve means "nothing to plan"; a broken
  // repository or configuration must not pass for an unchanged branch.
  if (!listed->success()) {
    const std::string error = output_text(listed->stderr_text);
    if (names_unknown_revision(error)) return no_changes;
    return std::unexpected(fmt::format("git diff failed: {}", base::trim_white_space(error)));
  }
  std::vector<std::string> files;
  const std::string listing_text = output_text(listed->stdout_text);
  for (std::string_view line : base::split_lines(listing_text)) {
    if (line.empty()) continue;
    // Files of the repository outside the project root are not the
    // project's changes.
    const std::optional<std::string> file = paths.project_path(unquote_git_path(line));
    if (!file) continue;
    if (path && file->find(*path) == std::string::npos) continue;
    files.push_back(*file);
  }
  if (files.empty()) return no_changes;

  // The same reading of the hunks as code_diff_context: every changed line
  // laid over the graph's functions, so changes inside bodies count, in
  // every language.
  auto diffed = run_git(context, *git_root, diff_hunks_args(range));
  if (!diffed) return std::unexpected(fmt::format("Failed to run git diff: {}", diffed.error().message()));
  ProjectChanges changes = project_changes(read_changed_ranges(output_text(diffed->stdout_text)), paths);
  std::erase_if(changes.files, [&](const auto& file) {
    return std::find(files.begin(), files.end(), file.first) == files.end();
  });
  // The ranges are lines of HEAD; the graph is of the working tree.
  auto uncommitted = run_git(context, *git_root, diff_hunks_args("HEAD"));
  if (uncommitted && uncommitted->success())
    move_to_working_tree(changes, read_hunks(output_text(uncommitted->stdout_text)), paths);

  std::vector<DiffPlanEntry> entries;
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    auto nodes = nodes_of_changed_files(**access, changes, state.root);
    if (!nodes) return handlers_core::backend_failure(nodes.error());
    // By node: the same-named methods of two classes in one file are two
    // entries, each with its own callers.
    std::set<std::string> seen;
    for (const ChangedSymbol& symbol : changed_symbols(*nodes, changes, state.root)) {
      if (symbol.kind != "FUNCTION" && symbol.kind != "METHOD") continue;
      if (!seen.insert(symbol.id).second) continue;
      entries.push_back(DiffPlanEntry{symbol.name, symbol.file_path, symbol.id, 0, false});
    }
    // One pass over the names for every entry's tests, holding no rows: the
    // names a test of each is known by may sit anywhere in the graph.
    if (!entries.empty()) {
      std::vector<std::array<std::string, 3>> tests;
      for (const DiffPlanEntry& entry : entries)
        tests.push_back({"test_" + entry.name, entry.name + "_test", "tests::" + entry.name});
      auto scanned = (*access)->scan_all_nodes([&](const backend::NodeView& node) {
        for (std::size_t i = 0; i < entries.size(); ++i)
          if (!entries[i].has_tests)
            for (const std::string& t : tests[i])
              if (node.name.find(t) != std::string_view::npos) entries[i].has_tests = true;
      });
      if (!scanned) return handlers_core::backend_failure(scanned.error());
    }
  }
  // The callers of each changed definition, not of every function of its
  // name (read with no lock held: the call graph's lock comes first).
  // A function a test file calls is tested, whatever the test is named
  // (a C++ `TEST(Suite, Case)`, a `describe` callback).
  for (DiffPlanEntry& entry : entries) {
    std::vector<std::string> caller_files;
    entry.callers = handlers_core::caller_names_of_definition(state, entry.name, entry.file_path, &caller_files, entry.id).size();
    entry.has_tests = entry.has_tests || std::ranges::any_of(caller_files, [](const std::string& file) {
      return handlers_core::is_test_source_file(file);
    });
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
