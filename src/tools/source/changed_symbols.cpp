// `code_diff_context` and `code_semantic_diff`: the graph's symbols whose
// lines changed between a base and the working tree, with their callers.
//
// Both read the hunks the same way (every changed range, not only each
// hunk's start, so a function whose middle changed is found), map git's
// paths to project-relative ones and compare them with the stored paths
// for equality, and lay the one-based ranges over the stored zero-based
// rows shifted by one.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "parse/line_base.h"
#include "tools/navigation/conventions.h"
#include "tools/source/diff_hunks.h"
#include "tools/source/git_runner.h"
#include "tools/source/git_tools.h"

namespace handlers_git {
namespace {

bool is_tracked_kind(std::string_view kind) {
  return kind == "FUNCTION" || kind == "METHOD" || kind == "CLASS" || kind == "STRUCT" || kind == "INTERFACE" ||
         kind == "ENUM" || kind == "TYPE";
}

std::string_view short_file_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string rule() {
  std::string out;
  for (int i = 0; i < 50; ++i) out += "─";
  return out;
}

// The changed ranges per project-relative path; files outside the project
// are dropped, two git paths naming one project file are merged.
struct ProjectChanges {
  std::vector<std::pair<std::string, std::vector<LineRange>>> files;

  const std::vector<LineRange>* ranges_for(const std::optional<std::string>& path) const {
    if (!path) return nullptr;
    for (const auto& [file, ranges] : files)
      if (file == *path) return &ranges;
    return nullptr;
  }
};

ProjectChanges project_changes(const ChangedRanges& changed, const GitPathMap& paths) {
  ProjectChanges out;
  for (const auto& [git_path, ranges] : changed) {
    const std::optional<std::string> path = paths.project_path(git_path);
    if (!path) continue;
    auto found = std::find_if(out.files.begin(), out.files.end(), [&](const auto& f) { return f.first == *path; });
    if (found == out.files.end()) out.files.emplace_back(*path, ranges);
    else found->second.insert(found->second.end(), ranges.begin(), ranges.end());
  }
  return out;
}

std::vector<std::string> diff_hunks_args(const std::string& base) {
  std::vector<std::string> args = {"diff", "-U0"};
  for (auto& s : diff_switches(true, true)) args.push_back(std::move(s));
  args.insert(args.end(), {"--end-of-options", base});
  return args;
}

struct ChangedSymbol {
  std::string name, kind, file_path;
  std::int64_t line = 0;  // one-based
  bool signature = false;
};

// The tracked symbols whose one-based span overlaps a changed range of
// their own file, in node-list order.
std::vector<ChangedSymbol> changed_symbols(const std::vector<backend::NodeRow>& nodes, const ProjectChanges& changes,
                                           const std::filesystem::path& root) {
  std::vector<ChangedSymbol> out;
  if (changes.files.empty()) return out;
  for (const auto& node : nodes) {
    if (!is_tracked_kind(node.node_type)) continue;
    const std::vector<LineRange>* ranges = changes.ranges_for(project_path_of_stored(root, node.file_path));
    if (ranges == nullptr) continue;
    const std::int64_t first = graph::display_line(node.start_line, node.node_type);
    const std::int64_t last = graph::display_line(node.end_line, node.node_type);
    if (!overlaps(*ranges, first, last)) continue;
    out.push_back({node.name, node.node_type, node.file_path, first, holds_line(*ranges, first)});
  }
  return out;
}

bool names_base(std::string_view error) {
  return error.find("unknown revision") != std::string_view::npos ||
         error.find("ambiguous argument") != std::string_view::npos ||
         error.find("bad revision") != std::string_view::npos;
}

}  // namespace

mcp::ToolResult handle_code_diff_context(mcp::McpServerState& state, const nlohmann::json& arguments,
                                         mcp::RequestContext& context) {
  constexpr std::string_view kTool = "code_diff_context";
  const std::string base = handlers_core::text_or(arguments, "base", "HEAD~1");
  const bool include_callers = handlers_core::boolean_or(arguments, "include_callers", true);
  if (!git_is_installed(context)) return std::unexpected(git_missing_text(kTool));
  const std::optional<std::string> git_root = resolve_git_root(state, context);
  if (!git_root) return std::unexpected(not_a_repository_text(kTool));

  std::vector<std::string> listing = {"diff", "--name-only"};
  for (auto& s : diff_switches(true, false)) listing.push_back(std::move(s));
  listing.insert(listing.end(), {"--end-of-options", base});
  auto listed = run_git(context, *git_root, std::move(listing));
  if (!listed) return std::unexpected(fmt::format("Failed to run git diff: {}", listed.error().message()));
  if (!listed->success()) {
    const std::string error = output_text(listed->stderr_text);
    if (names_base(error))
      return fmt::format(
          "📊 DIFF CONTEXT (vs {0})\n\nNo diff available: ref `{0}` is unreachable.\n\nLikely cause: this is a shallow "
          "clone (or `{0}` doesn't exist).\nFixes:\n  • `git fetch --unshallow` to deepen history\n  • or pass "
          "`base=<existing-ref>` (try `git log --oneline -3` to see what's local)",
          base);
    return std::unexpected(fmt::format("git diff failed: {}", error));
  }
  auto diffed = run_git(context, *git_root, diff_hunks_args(base));
  if (!diffed) return std::unexpected(fmt::format("Failed to run git diff: {}", diffed.error().message()));
  const ProjectChanges changes = project_changes(read_changed_ranges(output_text(diffed->stdout_text)),
                                                 git_path_map_for_root(context, state.root, *git_root));

  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(access.error());
  auto nodes = (*access)->all_nodes();
  if (!nodes) return handlers_core::backend_failure(nodes.error());
  const std::vector<ChangedSymbol> symbols = changed_symbols(*nodes, changes, state.root);

  std::string out = fmt::format("📊 DIFF CONTEXT (vs {})\nChanged files: {}\nChanged symbols: {}\n{}\n\n", base,
                                changes.files.size(), symbols.size(), rule());
  if (symbols.empty()) return out + "No function changes detected in diff.\n";
  out += "🔄 CHANGED FUNCTIONS:\n\n";
  for (const ChangedSymbol& symbol : symbols) {
    out += fmt::format("  {} {} ({}:{})\n", symbol.kind == "METHOD" ? "🔹" : "🔸", symbol.name,
                       short_file_name(symbol.file_path), symbol.line);
    if (include_callers) {
      auto callers = (*access)->callers_of(symbol.name);
      if (callers && !callers->empty()) {
        out += "     ← called by:\n";
        for (size_t i = 0; i < callers->size() && i < 5; ++i) out += fmt::format("       • {}\n", (*callers)[i]);
        if (callers->size() > 5) out += fmt::format("       ... and {} more\n", callers->size() - 5);
      }
    }
    out += "\n";
  }
  out += "Use code_get(name) to see the changed code";
  return out;
}

mcp::ToolResult handle_code_semantic_diff(mcp::McpServerState& state, const nlohmann::json& arguments,
                                          mcp::RequestContext& context) {
  constexpr std::string_view kTool = "code_semantic_diff";
  const std::string base = handlers_core::text_or(arguments, "base", "HEAD");
  if (!git_is_installed(context)) return std::unexpected(git_missing_text(kTool));
  const std::optional<std::string> git_root = resolve_git_root(state, context);
  if (!git_root) return std::unexpected(not_a_repository_text(kTool));

  auto diffed = run_git(context, *git_root, diff_hunks_args(base));
  if (!diffed) return std::unexpected(fmt::format("git diff failed: {}", diffed.error().message()));
  if (!diffed->success())
    return std::unexpected(fmt::format("git diff vs '{}' failed: {}", base,
                                       base::trim_white_space(output_text(diffed->stderr_text))));
  const ProjectChanges changes = project_changes(read_changed_ranges(output_text(diffed->stdout_text)),
                                                 git_path_map_for_root(context, state.root, *git_root));
  if (changes.files.empty()) return fmt::format("No changes vs {} (working tree is clean or matches base).", base);

  std::vector<ChangedSymbol> symbols;
  std::set<std::string> distinct_callers;
  std::vector<std::pair<std::string, std::vector<std::string>>> callers_by_name;
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    auto nodes = (*access)->all_nodes();
    if (!nodes) return handlers_core::backend_failure(nodes.error());
    symbols = changed_symbols(*nodes, changes, state.root);
    for (const ChangedSymbol& symbol : symbols) {
      auto callers = (*access)->callers_of(symbol.name);
      std::vector<std::string> list = callers ? std::move(*callers) : std::vector<std::string>{};
      distinct_callers.insert(list.begin(), list.end());
      auto found = std::find_if(callers_by_name.begin(), callers_by_name.end(),
                                [&](const auto& entry) { return entry.first == symbol.name; });
      if (found == callers_by_name.end()) callers_by_name.emplace_back(symbol.name, std::move(list));
      else found->second = std::move(list);
    }
  }
  const auto flagged = std::count_if(symbols.begin(), symbols.end(), [](const auto& s) { return s.signature; });
  std::string out = fmt::format(
      "Semantic diff (vs {})\n  {} file(s) changed · {} symbol(s) affected · {} signature/breaking · blast radius {} "
      "caller(s)\n\n",
      base, changes.files.size(), symbols.size(), flagged, distinct_callers.size());
  if (symbols.empty()) return out + "Lines changed, but no tracked symbol's body was touched.\n";
  std::stable_sort(symbols.begin(), symbols.end(), [](const ChangedSymbol& a, const ChangedSymbol& b) {
    if (a.signature != b.signature) return a.signature;
    return a.file_path < b.file_path;
  });
  for (const ChangedSymbol& symbol : symbols) {
    out += fmt::format("  {} {} ({}:{}){}\n", symbol.kind, symbol.name, short_file_name(symbol.file_path),
                       symbol.line, symbol.signature ? "  ⚠ signature/breaking" : "");
    for (const auto& [name, list] : callers_by_name) {
      if (name != symbol.name || list.empty()) continue;
      std::string shown;
      for (size_t i = 0; i < list.size() && i < 6; ++i) shown += (i ? ", " : "") + list[i];
      out += fmt::format("      ← affects: {}{}\n", shown,
                         list.size() > 6 ? fmt::format(" … +{}", list.size() - 6) : std::string());
    }
  }
  return out;
}

}  // namespace handlers_git
