// The exclusion rule shared by the views that walk the project's files.
#include "reports/diagrams/views.h"

#include "index/build_output.h"
#include "index/linked_worktree.h"

namespace diagrams {

bool is_excluded(const std::filesystem::path& root, const std::filesystem::path& entry,
                 const std::vector<std::string>& exclude_paths) {
  std::error_code error;
  const std::filesystem::path relative = entry.lexically_relative(root);
  if (relative.empty() || relative == ".") return false;
  bool first = true;
  std::filesystem::path along = root;
  for (const auto& component : relative) {
    const std::string text = component.string();
    if (text == "..") return false;  // not below the root: never left out
    if (first && text.starts_with(".")) return true;
    first = false;
    along /= component;
    for (const std::string& raw : exclude_paths) {
      // The bare "target" and "build" cvn writes mean a build tool's
      // output, as the index run reads them (walk_filters.h).
      if (indexing::is_output_folder_name(raw)) {
        if (text == raw && indexing::is_build_output_on_disk(along)) return true;
        continue;
      }
      std::string_view excluded = raw;
      while (excluded.starts_with("/")) excluded.remove_prefix(1);
      while (excluded.ends_with("/")) excluded.remove_suffix(1);
      if (!excluded.empty() && text == excluded) return true;
    }
  }
  // A linked worktree is a second checkout of the same files
  // (index/linked_worktree.h); the walks stop at the folder, so only the
  // entry itself is new here.
  return indexing::is_linked_worktree_folder(entry);
}

}  // namespace diagrams
