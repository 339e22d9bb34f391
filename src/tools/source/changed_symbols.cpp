// `code_diff_context` and `code_semantic_diff`: the graph's symbols whose
// lines changed between a base and the working tree, with their callers.
//
// Both read the hunks the same way (every changed range, not only each
// hunk's start, so a function whose middle changed is found), map git's
// paths to project-relative ones and compare them with the stored paths
// for equality, and lay the one-based ranges over the stored zero-based
// rows shifted by one.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "index/build_output.h"
#include "index/structure_cache.h"
#include "index/walk_filters.h"
#include "parse/line_base.h"
#include "tools/navigation/call_sites.h"
#include "tools/navigation/conventions.h"
#include "tools/source/declaration_heads.h"
#include "tools/source/diff_hunks.h"
#include "tools/source/git_runner.h"
#include "tools/source/git_tools.h"
#include "tools/source/symbol_changes.h"

namespace handlers_git {
namespace {

std::string_view short_file_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string rule() {
  std::string out;
  for (int i = 0; i < 50; ++i) out += "─";
  return out;
}

enum class SymbolChange { body, signature, added };

// The declaration heads of each changed file, in the base and now.
struct HeadsOfChanges {
  std::map<std::string, std::vector<DeclarationHead>> before, after;
};

std::vector<DeclarationHead> heads_in_base(mcp::McpServerState& state, mcp::RequestContext& context,
                                           const std::string& git_root, const std::string& base, const std::string& file) {
  const std::string in_repository = git_relative_path(state.root, git_root, file);
  auto shown = run_git(context, git_root,
                       {"show", "--no-textconv", "--end-of-options", fmt::format("{}:./{}", base, in_repository)});
  if (!shown || !shown->success()) return {};
  return declaration_heads(file, output_text(shown->stdout_text));
}

// The heads of the changed files, and those of the deleted files in the
// base (they have none now).
// What each renamed file was called in the base (project paths), as git
// pairs them: a file renamed and edited has no base text under its new name.
std::map<std::string, std::string> rename_sources(mcp::RequestContext& context, const std::string& git_root,
                                                  const std::string& base, const GitPathMap& paths) {
  std::map<std::string, std::string> sources;
  std::vector<std::string> listing = {"diff", "--name-status", "--diff-filter=R"};
  for (auto& s : diff_switches(true, false)) listing.push_back(std::move(s));
  listing.insert(listing.end(), {"--end-of-options", base});
  auto listed = run_git(context, git_root, std::move(listing));
  if (!listed || !listed->success()) return sources;
  const std::string text = output_text(listed->stdout_text);
  for (std::string_view line : base::split_lines(text)) {
    const std::size_t first = line.find('\t');
    const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos) continue;
    auto was = paths.project_path(unquote_git_path(line.substr(first + 1, second - first - 1)));
    auto now = paths.project_path(unquote_git_path(line.substr(second + 1)));
    if (was && now) sources[*now] = *was;
  }
  return sources;
}

HeadsOfChanges heads_of_changes(mcp::McpServerState& state, mcp::RequestContext& context, const std::string& git_root,
                                const std::string& base, const ProjectChanges& changes,
                                const std::vector<std::string>& deleted, const std::map<std::string, std::string>& renamed,
                                const std::set<std::string>& untracked) {
  HeadsOfChanges heads;
  for (const auto& [file, ranges] : changes.files) {
    if (!has_declaration_parser(file)) continue;
    const auto source = renamed.find(file);
    // (A file git does not track has no base text: no `git show` for it.)
    heads.before[file] = untracked.contains(file) ? std::vector<DeclarationHead>{}
                         : heads_in_base(state, context, git_root, base, source == renamed.end() ? file : source->second);
    auto now = base::read_file(state.root / file);
    if (now && base::is_valid_utf8(*now)) heads.after[file] = declaration_heads(file, *now);
  }
  for (const std::string& file : deleted) {
    if (!has_declaration_parser(file)) continue;
    heads.before[file] = heads_in_base(state, context, git_root, base, file);
    heads.after[file] = {};
  }
  return heads;
}

// The project's files git does not track yet (its ignore rules kept) that
// the index's own filters let in: an untracked dependency folder holds
// thousands of files the graph never reads.
std::vector<std::string> untracked_files(const mcp::McpServerState& state, mcp::RequestContext& context,
                                         const std::string& git_root, const GitPathMap& paths) {
  std::vector<std::string> files;
  auto listed = run_git(context, git_root, {"ls-files", "--others", "--exclude-standard"});
  if (!listed || !listed->success()) return files;
  const std::vector<std::string> patterns =
      state.structure_cache ? state.structure_cache->ignore_patterns() : std::vector<std::string>{};
  const indexing::EntryLookup exists = indexing::EntryLookup::on_disk(state.root);
  const std::string text = output_text(listed->stdout_text);
  for (std::string_view name : base::split_lines(text)) {
    auto file = name.empty() ? std::nullopt : paths.project_path(unquote_git_path(name));
    if (!file) continue;
    const std::string_view relative = std::string_view(*file).substr(file->starts_with("./") ? 2 : 0);
    if (indexing::passes_index_filters(relative, patterns, exists)) files.push_back(std::move(*file));
  }
  return files;
}

// The declarations of the files git does not track yet: where a function
// moved out of a changed file may now stand, before anyone ran `git add`.
std::vector<DeclarationHead> heads_of_untracked(mcp::McpServerState& state, mcp::RequestContext& context,
                                                const std::string& git_root, const GitPathMap& paths) {
  std::vector<DeclarationHead> heads;
  for (const std::string& file : untracked_files(state, context, git_root, paths)) {
    if (!has_declaration_parser(file)) continue;
    auto now = base::read_file(state.root / file);
    if (!now || !base::is_valid_utf8(*now)) continue;
    for (DeclarationHead& head : declaration_heads(file, *now)) heads.push_back(std::move(head));
  }
  return heads;
}

// The base's declarations that no longer exist: neither matched in their
// own file nor moved with the same head to another changed file. They have
// no node in the graph, which holds the working tree, yet they are the
// most breaking change a diff can make.
// Each file's pairing of its base declarations with its own now
// (match_declarations), read once for every question below.
struct Pairings {
  std::map<std::string, std::vector<size_t>> matched;  // per base declaration
  std::map<std::string, std::vector<bool>> added;      // per declaration now: paired with none
};

Pairings pair_declarations(const HeadsOfChanges& heads) {
  Pairings pairings;
  for (const auto& [file, before] : heads.before) {
    auto after = heads.after.find(file);
    if (after == heads.after.end()) continue;
    std::vector<size_t> matched = match_declarations(before, after->second);
    pairings.added[file] = unpaired_after(matched, after->second.size());
    pairings.matched[file] = std::move(matched);
  }
  return pairings;
}

// A base declaration of `file` that another changed file now holds, added
// there: moved, not gone. Only one added there counts (an unchanged method
// of another class with the same head is no move), as code_breaking_changes
// reads a move.
bool moved_elsewhere(const HeadsOfChanges& heads, const Pairings& pairings, const std::string& file,
                     const DeclarationHead& was) {
  for (const auto& [other, now] : heads.after) {
    if (other == file) continue;
    auto added = pairings.added.find(other);
    for (size_t j = 0; j < now.size(); ++j)
      if ((added == pairings.added.end() || added->second[j]) && same_declaration(now[j], was)) return true;
  }
  return false;
}

std::vector<std::pair<std::string, DeclarationHead>> removed_declarations(const HeadsOfChanges& heads,
                                                                          const Pairings& pairings) {
  std::vector<std::pair<std::string, DeclarationHead>> removed;
  for (const auto& [file, before] : heads.before) {
    auto matched = pairings.matched.find(file);
    if (matched == pairings.matched.end()) continue;  // unreadable now: nothing is known to be gone
    for (size_t i = 0; i < before.size(); ++i) {
      const DeclarationHead& was = before[i];
      if (matched->second[i] != std::string::npos || !is_tracked_kind(was.kind)) continue;
      if (!moved_elsewhere(heads, pairings, file, was)) removed.emplace_back(file, was);
    }
  }
  return removed;
}

SymbolChange classify(const HeadsOfChanges& heads, const Pairings& pairings, const std::filesystem::path& root,
                      const ChangedSymbol& symbol) {
  const std::optional<std::string> file = project_path_of_stored(root, symbol.file_path);
  if (!file) return SymbolChange::body;
  auto after = heads.after.find(*file);
  if (after == heads.after.end()) return symbol.first_line_changed ? SymbolChange::signature : SymbolChange::body;
  const DeclarationHead* now = nullptr;
  for (const auto& head : after->second)
    if (head.name == symbol.name && head.kind == symbol.kind &&
        (!now || std::llabs(head.line - symbol.line) < std::llabs(now->line - symbol.line)))
      now = &head;
  if (!now) return symbol.first_line_changed ? SymbolChange::signature : SymbolChange::body;
  const DeclarationHead* was = nullptr;
  auto before = heads.before.find(*file);
  if (auto matched = pairings.matched.find(*file); before != heads.before.end() && matched != pairings.matched.end()) {
    const size_t index = static_cast<size_t>(now - after->second.data());
    for (size_t i = 0; i < matched->second.size() && !was; ++i)
      if (matched->second[i] == index) was = &before->second[i];
  }
  // Moved from another changed file: the same declaration there, gone from
  // its own file, is the same symbol. (Another class's method of the same
  // head, or one still in place, makes a new method no older.)
  for (auto other = heads.before.begin(); !was && other != heads.before.end(); ++other) {
    if (other->first == *file) continue;
    auto matched = pairings.matched.find(other->first);
    for (size_t i = 0; i < other->second.size() && !was; ++i)
      if ((matched == pairings.matched.end() || matched->second[i] == std::string::npos) &&
          same_declaration(other->second[i], *now))
        was = &other->second[i];
  }
  if (!was) return SymbolChange::added;
  return was->head == now->head ? SymbolChange::body : SymbolChange::signature;
}

// The files `git diff --name-status` lists inside the project (a rename
// under its new name), and which of them are deleted.
struct ListedChanges {
  std::vector<std::string> all, deleted;
};

ListedChanges read_name_status(const std::string& text, const GitPathMap& paths) {
  ListedChanges listed;
  for (std::string_view line : base::split_lines(text)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) continue;
    const std::size_t last = line.rfind('\t');
    auto file = paths.project_path(unquote_git_path(line.substr(last + 1)));
    if (!file) continue;
    if (line.front() == 'D') listed.deleted.push_back(*file);
    listed.all.push_back(std::move(*file));
  }
  return listed;
}

// What a diff against the working tree changed, as the graph holds it.
struct WorkingChanges {
  ProjectChanges changes;
  std::vector<std::string> new_files;  // untracked, every line new
  std::vector<ChangedSymbol> symbols;
};

// `git diff <base>` leaves out the files git does not track yet, though
// they are the newest work in the working tree: each one the graph holds is
// changed in all its lines. (Files the graph does not hold, such as those
// the ignore rules leave out or cvn's own, are no code change.) A range of
// commits ("a..b") does not reach the working tree and gets none.
// The error is the tool's text.
std::expected<WorkingChanges, std::string> working_changes(mcp::McpServerState& state, mcp::RequestContext& context,
                                             const std::string& git_root, const std::string& base,
                                             const GitPathMap& paths, ProjectChanges changes) {
  WorkingChanges out;
  // (Sets: a new tree of thousands of files may be untracked at once.)
  std::set<std::string> untracked;
  if (base.find("..") == std::string::npos) {
    std::set<std::string> diffed;
    for (const auto& [file, ranges] : changes.files) diffed.insert(file);
    for (std::string& file : untracked_files(state, context, git_root, paths))
      if (!diffed.contains(file) && untracked.insert(file).second)
        changes.files.emplace_back(std::move(file), std::vector<LineRange>{{1, std::numeric_limits<std::uint32_t>::max()}});
  }
  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(access.error());
  auto nodes = nodes_of_changed_files(**access, changes, state.root);
  if (!nodes) return handlers_core::backend_failure(nodes.error());
  std::set<std::string> held;
  for (const auto& node : *nodes)
    if (auto file = project_path_of_stored(state.root, node.file_path)) held.insert(std::move(*file));
  std::erase_if(changes.files, [&](const auto& file) {
    return untracked.contains(file.first) && !held.contains(file.first);
  });
  // In the order git listed them.
  for (const auto& [file, ranges] : changes.files)
    if (untracked.contains(file)) out.new_files.push_back(file);
  out.symbols = changed_symbols(*nodes, changes, state.root);
  out.changes = std::move(changes);
  return out;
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

  std::vector<std::string> listing = {"diff", "--name-status"};
  for (auto& s : diff_switches(true, false)) listing.push_back(std::move(s));
  listing.insert(listing.end(), {"--end-of-options", base});
  auto listed = run_git(context, *git_root, std::move(listing));
  if (!listed) return std::unexpected(fmt::format("Failed to run git diff: {}", listed.error().message()));
  if (!listed->success()) {
    const std::string error = output_text(listed->stderr_text);
    // A repository of one commit has no `HEAD~1` and is no shallow clone:
    // fetching more history is no fix there, and the changes an agent has
    // just made are the ones against `HEAD`.
    if (names_unknown_revision(error) && !is_shallow_repository(context, *git_root))
      return fmt::format(
          "📊 DIFF CONTEXT (vs {0})\n\nNo diff available: ref `{0}` does not exist in this repository (it is no "
          "shallow clone).\nFixes:\n  • pass `base=HEAD` for the changes not yet committed\n  • or pass "
          "`base=<existing-ref>` (try `git log --oneline -3` to see what's local)",
          base);
    if (names_unknown_revision(error))
      return fmt::format(
          "📊 DIFF CONTEXT (vs {0})\n\nNo diff available: ref `{0}` is unreachable.\n\nLikely cause: this is a shallow "
          "clone (or `{0}` doesn't exist).\nFixes:\n  • `git fetch --unshallow` to deepen history\n  • or pass "
          "`base=<existing-ref>` (try `git log --oneline -3` to see what's local)",
          base);
    return std::unexpected(fmt::format("git diff failed: {}", error));
  }
  auto diffed = run_git(context, *git_root, diff_hunks_args(base));
  if (!diffed) return std::unexpected(fmt::format("Failed to run git diff: {}", diffed.error().message()));
  const GitPathMap paths = git_path_map_for_root(context, state.root, *git_root);
  const ListedChanges files = read_name_status(output_text(listed->stdout_text), paths);
  auto working = working_changes(state, context, *git_root, base, paths,
                                 project_changes(read_changed_ranges(output_text(diffed->stdout_text)), paths));
  if (!working) return std::unexpected(working.error());
  const ProjectChanges& changes = working->changes;
  const std::vector<ChangedSymbol>& symbols = working->symbols;

  // Git's own list counts the files without a hunk on the new side: a
  // deleted file has none, yet it is the largest change of all.
  std::size_t changed_files = changes.files.size();
  for (const std::string& file : files.all) changed_files += changes.ranges_for(file) == nullptr ? 1 : 0;
  std::string out = fmt::format("📊 DIFF CONTEXT (vs {})\nChanged files: {}\nChanged symbols: {}\n{}\n\n", base,
                                changed_files, symbols.size(), rule());
  if (!files.deleted.empty()) {
    out += "🗑 DELETED FILES:\n";
    for (const std::string& file : files.deleted) out += fmt::format("  {}\n", file);
    out += "\n";
    // Their declarations have no node in the graph of the working tree.
    if (symbols.empty())
      return out + "No changed function in the working tree; code_semantic_diff lists what the deleted files "
                   "declared.\n";
  }
  if (!working->new_files.empty()) {
    out += "🆕 NEW FILES (not yet tracked by git):\n";
    for (const std::string& file : working->new_files) out += fmt::format("  {}\n", file);
    out += "\n";
  }
  if (symbols.empty()) return out + "No function changes detected in diff.\n";
  out += "🔄 CHANGED FUNCTIONS:\n\n";
  for (const ChangedSymbol& symbol : symbols) {
    out += fmt::format("  {} {} ({}:{})\n", symbol.kind == "METHOD" ? "🔹" : "🔸", symbol.name,
                       short_file_name(symbol.file_path), symbol.line);
    if (include_callers) {
      // The callers of this definition: another file's function of the
      // same name (every script's `main`) has callers of its own.
      const std::vector<std::string> callers =
          handlers_core::caller_names_of_definition(state, symbol.name, symbol.file_path, nullptr, symbol.id);
      if (!callers.empty()) {
        out += "     ← called by:\n";
        for (size_t i = 0; i < callers.size() && i < 5; ++i) out += fmt::format("       • {}\n", callers[i]);
        if (callers.size() > 5) out += fmt::format("       ... and {} more\n", callers.size() - 5);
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
  const GitPathMap paths = git_path_map_for_root(context, state.root, *git_root);
  auto working = working_changes(state, context, *git_root, base, paths,
                                 project_changes(read_changed_ranges(output_text(diffed->stdout_text)), paths));
  if (!working) return std::unexpected(working.error());
  const ProjectChanges& changes = working->changes;
  // A deleted file leaves no hunk on the new side: listed on its own, or a
  // diff that only deletes would read as a clean tree.
  std::vector<std::string> deleted;
  std::vector<std::string> listing = {"diff", "--name-only", "--diff-filter=D"};
  for (auto& s : diff_switches(true, false)) listing.push_back(std::move(s));
  listing.insert(listing.end(), {"--end-of-options", base});
  if (auto listed = run_git(context, *git_root, std::move(listing)); listed && listed->success()) {
    const std::string text = output_text(listed->stdout_text);
    for (std::string_view line : base::split_lines(text))
      if (auto file = line.empty() ? std::nullopt : paths.project_path(unquote_git_path(line))) deleted.push_back(*file);
  }
  if (changes.files.empty() && deleted.empty())
    return fmt::format("No changes vs {} (working tree is clean or matches base).", base);

  std::vector<ChangedSymbol>& symbols = working->symbols;
  std::set<std::string> distinct_callers;
  // Each changed definition's own callers (not those of every function of
  // its name), counted once however many of its symbols they call.
  std::vector<std::vector<std::string>> callers_of_symbol;
  for (const ChangedSymbol& symbol : symbols) {
    callers_of_symbol.push_back(
        handlers_core::caller_names_of_definition(state, symbol.name, symbol.file_path, nullptr, symbol.id));
    distinct_callers.insert(callers_of_symbol.back().begin(), callers_of_symbol.back().end());
  }
  // A symbol's signature changed only when the base declared it with
  // another head: a new symbol, or one moved with its head unchanged, is
  // not a breaking change although all its lines are new.
  const HeadsOfChanges heads =
      heads_of_changes(state, context, *git_root, base, changes, deleted, rename_sources(context, *git_root, base, paths),
                       std::set<std::string>(working->new_files.begin(), working->new_files.end()));
  const Pairings pairings = pair_declarations(heads);
  auto removed = removed_declarations(heads, pairings);
  // Only when something is gone: the untracked files are read for it alone.
  if (!removed.empty()) {
    const std::vector<DeclarationHead> untracked = heads_of_untracked(state, context, *git_root, paths);
    std::erase_if(removed, [&](const auto& entry) {
      const DeclarationHead& was = entry.second;
      return std::any_of(untracked.begin(), untracked.end(), [&](const DeclarationHead& head) {
        return same_declaration(head, was);
      });
    });
  }
  struct Classified {
    ChangedSymbol symbol;
    SymbolChange change;
    std::vector<std::string> callers;
  };
  std::vector<Classified> classified;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const SymbolChange change = classify(heads, pairings, state.root, symbols[i]);
    classified.push_back({std::move(symbols[i]), change, std::move(callers_of_symbol[i])});
  }
  const auto flagged = std::count_if(classified.begin(), classified.end(),
                                     [](const Classified& s) { return s.change == SymbolChange::signature; });
  std::size_t files = changes.files.size();
  for (const std::string& file : deleted)
    files += changes.ranges_for(file) == nullptr ? 1 : 0;
  std::string out = fmt::format(
      "Semantic diff (vs {})\n  {} file(s) changed · {} symbol(s) affected · {} signature/breaking · blast radius {} "
      "caller(s)\n\n",
      base, files, classified.size() + removed.size(), flagged + static_cast<std::ptrdiff_t>(removed.size()),
      distinct_callers.size());
  if (classified.empty() && removed.empty()) return out + "Lines changed, but no tracked symbol's body was touched.\n";
  for (const auto& [file, was] : removed)
    out += fmt::format("  {} {} ({}:{} in {})  ⚠ removed/breaking\n", was.kind, was.name, short_file_name(file), was.line,
                       base);
  std::stable_sort(classified.begin(), classified.end(), [](const Classified& a, const Classified& b) {
    const bool a_flagged = a.change == SymbolChange::signature, b_flagged = b.change == SymbolChange::signature;
    if (a_flagged != b_flagged) return a_flagged;
    return a.symbol.file_path < b.symbol.file_path;
  });
  for (const auto& [symbol, change, list] : classified) {
    out += fmt::format("  {} {} ({}:{}){}\n", symbol.kind, symbol.name, short_file_name(symbol.file_path),
                       symbol.line,
                       change == SymbolChange::signature ? "  ⚠ signature/breaking"
                       : change == SymbolChange::added   ? "  (new)"
                                                         : "");
    if (!list.empty()) {
      std::string shown;
      for (size_t i = 0; i < list.size() && i < 6; ++i) shown += (i ? ", " : "") + list[i];
      out += fmt::format("      ← affects: {}{}\n", shown,
                         list.size() > 6 ? fmt::format(" … +{}", list.size() - 6) : std::string());
    }
  }
  return out;
}

}  // namespace handlers_git
