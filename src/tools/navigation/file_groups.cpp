// Group keys and the path filter of the listing tools; see file_groups.h.
#include "tools/navigation/file_groups.h"

namespace handlers_core {

std::string_view file_group_key(std::string_view file_path) {
  const auto slash = file_path.rfind('/');
  return slash == std::string_view::npos ? file_path : file_path.substr(slash + 1);
}

bool path_passes_filter(std::string_view file_path, std::string_view filter) {
  return filter.empty() || file_path.find(filter) != std::string_view::npos;
}

}  // namespace handlers_core
