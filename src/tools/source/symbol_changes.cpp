// See symbol_changes.h.
#include "tools/source/symbol_changes.h"

#include <algorithm>
#include <unordered_map>

#include "index/stored_path.h"
#include "parse/code_records.h"
#include "parse/line_base.h"
#include "tools/navigation/conventions.h"

namespace handlers_git {

// Turns the line ranges of a git diff into the graph symbols they touch. Git paths are first
// mapped to project paths and their ranges grouped by file; uncommitted hunks can then shift those
// ranges to the working tree's line numbers. The nodes of the same files are fetched from the
// graph, and those whose lines overlap a range become the changed symbols. Any shift has to come
// before the overlap test, which compares plain line numbers.
const std::vector<LineRange>* ProjectChanges::ranges_for(const std::optional<std::string>& path) const {
  if (!path) return nullptr;
  for (const auto& [file, ranges] : files)
    if (file == *path) return &ranges;
  return nullptr;
}

ProjectChanges project_changes(const ChangedRanges& changed, const GitPathMap& paths) {
  ProjectChanges out;
  for (const auto& [git_path, ranges] : changed) {
    const std::optional<std::string> path = paths.project_path(git_path);
    // Files that have no path inside the project are left out.
    if (!path) continue;
    auto found = std::find_if(out.files.begin(), out.files.end(), [&](const auto& f) { return f.first == *path; });
    if (found == out.files.end()) out.files.emplace_back(*path, ranges);
    else found->second.insert(found->second.end(), ranges.begin(), ranges.end());
  }
  return out;
}

void move_to_working_tree(ProjectChanges& changes, const FileHunks& uncommitted, const GitPathMap& paths) {
  for (const auto& [git_path, hunks] : uncommitted) {
    const std::optional<std::string> path = paths.project_path(git_path);
    if (!path) continue;
    auto file = std::find_if(changes.files.begin(), changes.files.end(), [&](const auto& f) { return f.first == *path; });
    // Only files already listed are shifted; a file with uncommitted hunks alone is not added.
    if (file == changes.files.end()) continue;
    for (LineRange& range : file->second) {
      range.first = line_on_new_side(hunks, range.first);
      // `first` must be moved before this line, which uses its new value as a floor: if the ends
      // map to 20 and 18, the range becomes 20 to 20 instead of running backwards.
      range.last = std::max(range.first, line_on_new_side(hunks, range.last));
    }
  }
}

std::vector<std::string> diff_hunks_args(const std::string& revisions) {
  // "-U0" drops context lines, so a hunk covers changed lines only and untouched neighbours are
  // not reported.
  std::vector<std::string> args = {"diff", "-U0"};
  for (auto& s : diff_switches(true, true)) args.push_back(std::move(s));
  // "--end-of-options" has to stand right before the revisions, so that git does not read a value
  // starting with "-" as a switch.
  args.insert(args.end(), {"--end-of-options", revisions});
  return args;
}

bool is_tracked_kind(std::string_view kind) {
  return kind == "FUNCTION" || kind == "METHOD" || kind == "CLASS" || kind == "STRUCT" || kind == "INTERFACE" ||
         kind == "ENUM" || kind == "TYPE";
}

std::vector<ChangedSymbol> changed_symbols(const std::vector<backend::NodeRow>& nodes, const ProjectChanges& changes,
                                           const std::filesystem::path& root) {
  std::vector<ChangedSymbol> out;
  if (changes.files.empty()) return out;
  // By path, read once: a diff (or a new untracked tree) may name
  // thousands of files, each node asks for its own.
  std::unordered_map<std::string_view, const std::vector<LineRange>*> ranges_of;
  // Keys and pointers refer into `changes`, which stays unmodified while the map is in use.
  for (const auto& [file, ranges] : changes.files) ranges_of.emplace(file, &ranges);
  for (const auto& node : nodes) {
    // A class's record of its base spans the class's own lines: the class
    // is the changed symbol, listed once.
    if (!is_tracked_kind(node.node_type) || parser::is_inheritance_marker(node.name)) continue;
    const std::optional<std::string> path = project_path_of_stored(root, node.file_path);
    const auto found = path ? ranges_of.find(*path) : ranges_of.end();
    if (found == ranges_of.end()) continue;
    const std::vector<LineRange>* ranges = found->second;
    // Stored lines are converted first, so the overlap test and the reported symbol use the same
    // numbers.
    const std::int64_t first = graph::display_line(node.start_line, node.node_type);
    const std::int64_t last = graph::display_line(node.end_line, node.node_type);
    if (!overlaps(*ranges, first, last)) continue;
    // The last value tells whether the symbol's first line itself changed: for a range 10 to 12 it
    // is true for a symbol at 10 to 40 and false for one at 5 to 40.
    out.push_back({node.name, node.node_type, node.file_path, node.id, first, last, holds_line(*ranges, first)});
  }
  return out;
}

base::Result<std::vector<backend::NodeRow>> nodes_of_changed_files(const backend::Backend& graph,
                                                                   const ProjectChanges& changes,
                                                                   const std::filesystem::path& root) {
  // Each file is asked for in three spellings (stored form, project path, normalised full path),
  // so a node is found under whichever one it carries. Sorting puts equal spellings side by side
  // for `unique` to drop.
  std::vector<std::string> forms;
  for (const auto& [file, ranges] : changes.files) {
    forms.push_back(indexing::stored_path_form(file, root));
    forms.push_back(file);
    forms.push_back((root / file).lexically_normal().string());
  }
  std::sort(forms.begin(), forms.end());
  forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
  // No changed files means an empty success, without a query to the graph.
  if (forms.empty()) return std::vector<backend::NodeRow>{};
  return graph.nodes_of_files(forms);
}

// Recognises the failure by git's wording alone, so any other error text gives false.
bool names_unknown_revision(std::string_view error) {
  return error.find("unknown revision") != std::string_view::npos ||
         error.find("ambiguous argument") != std::string_view::npos ||
         error.find("bad revision") != std::string_view::npos;
}

}  // namespace handlers_git
