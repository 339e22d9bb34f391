// See python_root_package.h.
#include "parse/python_root_package.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace parser {

std::string python_root_package(const std::filesystem::path& project_root) {
  // The error code keeps a filesystem failure from throwing; the result is then empty.
  std::error_code error;
  if (!std::filesystem::is_regular_file(project_root / "__init__.py", error)) return {};
  std::filesystem::path folder = std::filesystem::absolute(project_root, error).lexically_normal();
  // A path ending in a separator has no file name: `/src/pip/` becomes `/src/pip`, which gives
  // `pip`.
  if (!folder.has_filename()) folder = folder.parent_path();
  return folder.filename().string();
}

void add_root_package_paths(ModulePaths& paths, std::string_view module, std::string_view root_package) {
  if (root_package.empty() || !module.starts_with(root_package)) return;
  std::string rest(module.substr(root_package.size()));
  // `pipx` starts with `pip` but is another package.
  if (!rest.empty() && rest.front() != '.') return;
  std::replace(rest.begin(), rest.end(), '.', '/');
  // With root `pip`, `pip._internal.x` leaves `/_internal/x`, so `./_internal/x.py` and
  // `./_internal/x/__init__.py` are tried.
  const std::vector<std::string> exact = rest.empty()
                                             ? std::vector<std::string>{"./__init__.py"}
                                             : std::vector<std::string>{"." + rest + ".py", "." + rest + "/__init__.py"};
  paths.exact.insert(paths.exact.begin(), exact.begin(), exact.end());
}

}  // namespace parser
