#include "conductor/prior_form_callers.h"

#include <algorithm>
#include <optional>
#include <set>

#include "analysis/diff/changed_lines.h"
#include "analysis/diff/git_path_map.h"

namespace conductor {
namespace {

// "./a.py", "a.py" and "a/./b.py" name one file.
std::string plain_path(std::string_view path) {
  std::string normal = std::filesystem::path(path).lexically_normal().generic_string();
  while (normal.starts_with("./")) normal.erase(0, 2);
  return normal;
}

using FileNodes = std::map<std::string, std::vector<backend::NodeRow>, std::less<>>;

base::Result<FileNodes> nodes_by_file(const backend::Backend& backend, const std::set<std::string>& files) {
  auto nodes = backend.nodes_of_files({files.begin(), files.end()});
  if (!nodes) return base::fail(nodes.error());
  FileNodes by_file;
  for (auto& node : *nodes) by_file[plain_path(node.file_path)].push_back(std::move(node));
  return by_file;
}

const std::vector<backend::NodeRow>& nodes_in(const FileNodes& nodes, std::string_view file) {
  static const std::vector<backend::NodeRow> none;
  auto it = nodes.find(plain_path(file));
  return it == nodes.end() ? none : it->second;
}

}  // namespace

base::Result<SideEdits> SideEdits::since(const std::filesystem::path& folder, std::string_view merge_base,
                                         std::string_view commit) {
  auto paths = analyze::git_path_map(folder);
  if (!paths) return base::fail(paths.error());
  auto changed = analyze::diff_changed_lines(folder, merge_base, commit);
  if (!changed) return base::fail(changed.error());
  analyze::ChangedLineMap mapped;
  for (auto& [git_path, lines] : *changed)
    if (auto project_path = paths->project_path(git_path))
      mapped.emplace_back(std::move(*project_path), std::move(lines));
  return of(mapped);
}

SideEdits SideEdits::of(const std::vector<std::pair<std::string, std::vector<std::uint32_t>>>& lines) {
  SideEdits edits;
  for (const auto& [file, numbers] : lines) {
    auto& kept = edits.lines_[plain_path(file)];
    kept.insert(kept.end(), numbers.begin(), numbers.end());
  }
  for (auto& [file, numbers] : edits.lines_) std::sort(numbers.begin(), numbers.end());
  return edits;
}

bool SideEdits::touches(std::string_view file, std::int64_t first_row, std::int64_t last_row) const {
  auto it = lines_.find(plain_path(file));
  if (it == lines_.end()) return false;
  const std::int64_t first = std::max<std::int64_t>(first_row, 0) + 1;
  const std::int64_t last = std::max(last_row, first_row) + 1;
  auto at = std::lower_bound(it->second.begin(), it->second.end(), first,
                             [](std::uint32_t line, std::int64_t wanted) { return line < wanted; });
  return at != it->second.end() && static_cast<std::int64_t>(*at) <= last;
}

base::Result<std::uint64_t> prior_form_caller_count(const MergeSide& calling, const MergeSide& changing,
                                                    std::string_view name) {
  auto impact = calling.backend.impact(name, 1);
  if (!impact) return base::fail(impact.error());
  if (impact->entries.empty()) return 0;
  std::set<std::string> files;
  for (const auto& entry : impact->entries) files.insert(entry.file_path);
  auto calling_nodes = nodes_by_file(calling.backend, files);
  if (!calling_nodes) return base::fail(calling_nodes.error());
  std::optional<FileNodes> changing_nodes;  // read once a caller needs them

  std::uint64_t count = 0;
  for (const auto& entry : impact->entries) {
    // The caller's own node: same first row, its name when several start
    // there. Without one only its first row is known.
    const backend::NodeRow* own = nullptr;
    for (const auto& node : nodes_in(*calling_nodes, entry.file_path)) {
      if (node.start_line != entry.start_line) continue;
      if (own == nullptr || node.name == entry.name) own = &node;
    }
    const std::int64_t last_row = own != nullptr ? own->end_line : entry.start_line;
    if (calling.edits.touches(entry.file_path, entry.start_line, last_row)) {
      ++count;
      continue;
    }
    // Left as the merge base had it: the changing side's form of it is what
    // the merge keeps.
    if (!changing_nodes) {
      auto read = nodes_by_file(changing.backend, files);
      if (!read) return base::fail(read.error());
      changing_nodes = std::move(*read);
    }
    bool kept = false, rewritten = false;
    for (const auto& node : nodes_in(*changing_nodes, entry.file_path)) {
      if (node.name != entry.name || node.node_type != entry.node_type) continue;
      kept = true;
      if (changing.edits.touches(node.file_path, node.start_line, node.end_line)) rewritten = true;
    }
    if (kept && !rewritten) ++count;
  }
  return count;
}

}  // namespace conductor
