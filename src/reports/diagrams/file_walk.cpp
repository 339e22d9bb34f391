// The exclusion rule shared by the views that walk the project's files.
#include "reports/diagrams/views.h"

namespace diagrams {

bool is_excluded(const std::filesystem::path& root, const std::filesystem::path& entry,
                 const std::vector<std::string>& exclude_paths) {
  std::error_code error;
  const std::filesystem::path relative = entry.lexically_relative(root);
  if (relative.empty() || relative == ".") return false;
  bool first = true;
  for (const auto& component : relative) {
    const std::string text = component.string();
    if (text == "..") return false;  // not below the root: never left out
    if (first && text.starts_with(".")) return true;
    first = false;
    for (const std::string& raw : exclude_paths) {
      std::string_view excluded = raw;
      while (excluded.starts_with("/")) excluded.remove_prefix(1);
      while (excluded.ends_with("/")) excluded.remove_suffix(1);
      if (!excluded.empty() && text == excluded) return true;
    }
  }
  return false;
}

}  // namespace diagrams
