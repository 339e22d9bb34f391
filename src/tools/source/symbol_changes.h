// What the change tools share about a diff: the changed line ranges of each
// project file (files outside the project dropped, two git paths of one
// file merged) and the graph's symbols whose one-based span overlaps them.
// Every range of every hunk counts, not only each hunk's start, so a
// function whose middle changed is found; stored zero-based rows are laid
// over the one-based ranges shifted by one.
//
// Pure apart from reading nothing: callers run git and query the Backend.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/backend.h"
#include "tools/source/diff_hunks.h"
#include "tools/source/git_runner.h"

namespace handlers_git {

struct ProjectChanges {
  std::vector<std::pair<std::string, std::vector<LineRange>>> files;  // project-relative path, its ranges
  const std::vector<LineRange>* ranges_for(const std::optional<std::string>& path) const;
};

ProjectChanges project_changes(const ChangedRanges& changed, const GitPathMap& paths);

// The ranges, lines of HEAD, moved to where those lines stand in the
// working tree, through the hunks of `git diff HEAD` (read_hunks): the
// graph holds the working tree, so a committed range laid over a file
// edited since its commit would name the symbols the edits moved there.
void move_to_working_tree(ProjectChanges& changes, const FileHunks& uncommitted, const GitPathMap& paths);

// `git diff -U0 ... --end-of-options <revisions>`: the hunks the ranges are
// read from ("HEAD~1" against the working tree, "main...HEAD" for a branch).
std::vector<std::string> diff_hunks_args(const std::string& revisions);

// Functions, methods and the type-like kinds.
bool is_tracked_kind(std::string_view kind);

struct ChangedSymbol {
  std::string name, kind, file_path;
  std::string id;  // the node's: its callers are its own, not a namesake's in the same file
  std::int64_t line = 0;       // one-based
  std::int64_t last_line = 0;  // one-based
  bool first_line_changed = false;
};

// The nodes of the changed files alone, read through the store's index on
// file paths under each form a stored path may take (this form's "./a.py",
// an older store's "a.py" or root-joined path): a diff names a few files of
// a graph that may hold millions of nodes.
base::Result<std::vector<backend::NodeRow>> nodes_of_changed_files(const backend::Backend& graph,
                                                                   const ProjectChanges& changes,
                                                                   const std::filesystem::path& root);

// The tracked symbols whose span overlaps a changed range of their own
// file, in node-list order.
std::vector<ChangedSymbol> changed_symbols(const std::vector<backend::NodeRow>& nodes, const ProjectChanges& changes,
                                           const std::filesystem::path& root);

// True for git's words about a revision it cannot resolve.
bool names_unknown_revision(std::string_view error);

}  // namespace handlers_git
