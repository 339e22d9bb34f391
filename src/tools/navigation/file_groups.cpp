// Group keys and the path filter of the listing tools; see file_groups.h.
#include "tools/navigation/file_groups.h"

#include <fnmatch.h>

#include <string>

namespace handlers_core {

std::string_view file_group_key(std::string_view file_path) {
  const auto slash = file_path.rfind('/');
  // The result is a view into the caller's text, so that text must outlive it.
  return slash == std::string_view::npos ? file_path : file_path.substr(slash + 1);
}

std::string_view file_listing_key(std::string_view file_path, bool base_name_shared) {
  if (!base_name_shared) return file_group_key(file_path);
  while (file_path.starts_with("./")) file_path.remove_prefix(2);
  return file_path;
}

bool path_passes_filter(std::string_view file_path, std::string_view filter) {
  // Tried first, on the path as stored, so a name that itself holds `*` or `?` still matches
  // literally.
  if (filter.empty() || file_path.find(filter) != std::string_view::npos) return true;
  if (filter.find_first_of("*?") == std::string_view::npos) return false;
  std::string_view relative = file_path;
  if (relative.starts_with("./")) relative.remove_prefix(2);
  const std::string path(relative);
  std::string glob(filter);
  if (glob.starts_with("./")) glob.erase(0, 2);
  if (::fnmatch(glob.c_str(), path.c_str(), 0) == 0) return true;
  return glob.starts_with("**/") && ::fnmatch(glob.c_str() + 3, path.c_str(), 0) == 0;
}

}  // namespace handlers_core
