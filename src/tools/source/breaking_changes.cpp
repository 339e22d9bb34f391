// `code_breaking_changes`: declarations removed or changed (and, asked,
// added) between a base and the working tree, file by file.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "tools/navigation/conventions.h"
#include "tools/source/declaration_heads.h"
#include "tools/source/diff_hunks.h"
#include "tools/source/git_runner.h"
#include "tools/source/git_tools.h"

namespace handlers_git {
namespace {

constexpr std::string_view kTool = "code_breaking_changes";

enum class ChangeKind { added, deleted, modified };

struct ChangedFile {
  std::string shown_path;  // as git printed it (the old path of a rename)
  std::string git_path;    // where the base holds the old text
  std::string project_path;  // where the working tree holds the new text
  ChangeKind kind = ChangeKind::modified;
};

struct FileDeclarations {
  const ChangedFile* file = nullptr;
  std::vector<DeclarationHead> before, after;
};

std::string read_working_text(const std::filesystem::path& root, const std::string& project_path) {
  auto text = base::read_file(root / project_path);
  if (!text || !base::is_valid_utf8(*text)) return {};
  return std::move(*text);
}

// A member's head says whose it is: two classes' `get` read alike. What
// is shown is the signature as written; `head` holds what is compared.
std::string shown_head(const DeclarationHead& declaration) {
  if (declaration.owner.empty()) return declaration.signature;
  return fmt::format("{}  (in {})", declaration.signature, declaration.owner);
}

}  // namespace

mcp::ToolResult handle_code_breaking_changes(mcp::McpServerState& state, const nlohmann::json& arguments,
                                             mcp::RequestContext& context) {
  const std::string base = handlers_core::text_or(arguments, "base", "HEAD~1");
  std::optional<std::string> prefix = handlers_core::optional_text(arguments, "path");
  if (prefix)
    while (prefix->starts_with("./")) prefix->erase(0, 2);
  const bool include_added = handlers_core::boolean_or(arguments, "include_added", false);
  if (!git_is_installed(context)) return std::unexpected(git_missing_text(kTool));
  const std::optional<std::string> git_root = resolve_git_root(state, context);
  if (!git_root) return std::unexpected(not_a_repository_text(kTool));

  auto verified = run_git(context, *git_root, {"rev-parse", "--verify", "--end-of-options", base});
  if (!verified) return std::unexpected(fmt::format("git rev-parse failed: {}", verified.error().message()));
  if (!verified->success()) {
    if (is_shallow_repository(context, *git_root))
      return std::unexpected(fmt::format(
          "git ref '{}' not found — this is a shallow clone. Run `git fetch --unshallow` to get full history, then "
          "retry.",
          base));
    return std::unexpected(fmt::format("git ref '{}' not found: {}", base,
                                       base::trim_white_space(output_text(verified->stderr_text))));
  }

  std::vector<std::string> listing = {"diff", "--name-status"};
  for (auto& s : diff_switches(true, false)) listing.push_back(std::move(s));
  listing.insert(listing.end(), {"--end-of-options", base});
  auto listed = run_git(context, *git_root, std::move(listing));
  if (!listed) return std::unexpected(fmt::format("git diff failed: {}", listed.error().message()));
  if (!listed->success()) return std::unexpected(fmt::format("git diff failed: {}", output_text(listed->stderr_text)));

  const GitPathMap paths = git_path_map_for_root(context, state.root, *git_root);
  std::vector<ChangedFile> files;
  const std::string listing_text = output_text(listed->stdout_text);
  for (std::string_view line : base::split_lines(listing_text)) {
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
      const size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (fields.size() < 2 || fields[0].empty()) continue;
    ChangedFile file;
    switch (fields[0].front()) {
      case 'A': file.kind = ChangeKind::added; break;
      case 'D': file.kind = ChangeKind::deleted; break;
      case 'C': case 'M': case 'R': case 'T': file.kind = ChangeKind::modified; break;
      default: continue;
    }
    file.shown_path = file.git_path = unquote_git_path(fields[1]);
    // A rename or copy keeps its new text under the new path (the third
    // field); reading the old one would report every declaration removed.
    const std::string new_path = unquote_git_path(
        fields.size() >= 3 && (fields[0].front() == 'R' || fields[0].front() == 'C') ? fields[2] : fields[1]);
    const std::optional<std::string> project_path = paths.project_path(new_path);
    if (!project_path) continue;  // outside the project
    file.project_path = *project_path;
    if (!has_declaration_parser(file.shown_path) && !has_declaration_parser(file.project_path)) continue;
    if (prefix) {
      const std::optional<std::string> old_project_path = paths.project_path(file.shown_path);
      if (!old_project_path || !old_project_path->starts_with(*prefix)) continue;
    }
    files.push_back(std::move(file));
  }
  if (files.empty()) return fmt::format("No supported source files changed between {} and HEAD.", base);

  // The declarations of every file before and after, read by the
  // project's parser (so C++ and `obj.method = function` count), compared
  // by name, kind and head.
  std::vector<FileDeclarations> declarations;
  for (const ChangedFile& file : files) {
    FileDeclarations entry{&file, {}, {}};
    if (file.kind != ChangeKind::added) {
      auto shown = run_git(context, *git_root, {"show", "--no-textconv", "--end-of-options",
                                                fmt::format("{}:{}", base, file.git_path)});
      if (shown && shown->success()) entry.before = declaration_heads(file.shown_path, output_text(shown->stdout_text));
    }
    if (file.kind != ChangeKind::deleted)
      entry.after = declaration_heads(file.project_path, read_working_text(state.root, file.project_path));
    // A def inside a function's body is that function's own: its removal
    // or new signature breaks no caller. Heads are compared as signatures,
    // so a head only reformatted (a comment, a closing comma) is no change.
    for (auto* heads : {&entry.before, &entry.after}) {
      std::erase_if(*heads, [](const DeclarationHead& head) { return head.local; });
      for (DeclarationHead& head : *heads) head.head = head.compared;
    }
    declarations.push_back(std::move(entry));
  }
  // One-to-one pairs per file; what is left unpaired was removed or added,
  // unless the same head turns up unpaired in another file (a move).
  std::vector<std::vector<size_t>> matches;
  std::vector<std::vector<bool>> added_flags;
  for (const FileDeclarations& entry : declarations) {
    matches.push_back(match_declarations(entry.before, entry.after));
    std::vector<bool> added(entry.after.size(), true);
    for (size_t j : matches.back())
      if (j != std::string::npos) added[j] = false;
    added_flags.push_back(std::move(added));
  }
  auto moved = [&](const DeclarationHead& head, size_t from, bool into_other) {
    for (size_t k = 0; k < declarations.size(); ++k) {
      if (k == from) continue;
      if (into_other) {
        for (size_t j = 0; j < declarations[k].after.size(); ++j)
          if (added_flags[k][j] && declarations[k].after[j].head == head.head &&
              declarations[k].after[j].name == head.name && declarations[k].after[j].owner == head.owner)
            return true;
      } else {
        for (size_t i = 0; i < declarations[k].before.size(); ++i)
          if (matches[k][i] == std::string::npos && declarations[k].before[i].head == head.head &&
              declarations[k].before[i].name == head.name && declarations[k].before[i].owner == head.owner)
            return true;
      }
    }
    return false;
  };

  std::uint64_t removed_total = 0, changed_total = 0, added_total = 0, reported = 0;
  std::string sections;
  for (size_t k = 0; k < declarations.size(); ++k) {
    const FileDeclarations& entry = declarations[k];
    std::vector<const DeclarationHead*> removed, added;
    std::vector<std::pair<const DeclarationHead*, const DeclarationHead*>> changed;
    for (size_t i = 0; i < entry.before.size(); ++i) {
      const size_t j = matches[k][i];
      if (j == std::string::npos) {
        if (!moved(entry.before[i], k, true)) removed.push_back(&entry.before[i]);
      } else if (entry.after[j].head != entry.before[i].head) {
        changed.emplace_back(&entry.before[i], &entry.after[j]);
      }
    }
    std::vector<bool> added_here = added_flags[k];
    // A name that stays but is declared as another kind (`type Ctx = {..}`
    // become `interface Ctx`, a function become a class) is still there
    // for its callers: a changed declaration, not a removal.
    std::erase_if(removed, [&](const DeclarationHead* was) {
      for (size_t j = 0; j < entry.after.size(); ++j)
        if (added_here[j] && entry.after[j].name == was->name && entry.after[j].owner == was->owner &&
            entry.after[j].kind != was->kind) {
          added_here[j] = false;
          changed.emplace_back(was, &entry.after[j]);
          return true;
        }
      return false;
    });
    for (size_t j = 0; j < entry.after.size(); ++j)
      if (added_here[j] && !moved(entry.after[j], k, false)) added.push_back(&entry.after[j]);
    if (removed.empty() && changed.empty() && !(include_added && !added.empty())) continue;
    ++reported;
    removed_total += removed.size();
    changed_total += changed.size();
    added_total += added.size();
    sections += fmt::format("\n— {}\n", entry.file->shown_path);
    for (const auto* decl : removed) sections += fmt::format("  REMOVED   {}\n", shown_head(*decl));
    for (const auto& [was, now] : changed)
      sections += fmt::format("  CHANGED   {}\n            was: {}\n", shown_head(*now), was->signature);
    if (include_added)
      for (const auto* decl : added) sections += fmt::format("  ADDED     {}\n", shown_head(*decl));
  }
  if (reported == 0)
    return fmt::format("No breaking changes detected against {} ({} file{} scanned).", base, files.size(),
                       files.size() == 1 ? "" : "s");
  std::string out = fmt::format("Breaking changes vs {}: {} removed, {} signature changes", base, removed_total,
                                changed_total);
  if (include_added) out += fmt::format(", {} added", added_total);
  out += fmt::format(" across {} file(s).\n", reported);
  return out + sections;
}

}  // namespace handlers_git
