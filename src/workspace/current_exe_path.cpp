#include "workspace/current_exe_path.h"

#include <string_view>
#include <system_error>

namespace hooks {

std::optional<std::filesystem::path> resolved_exe_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  std::string text = path.string();
  constexpr std::string_view deleted = " (deleted)";
  if (text.ends_with(deleted)) text.resize(text.size() - deleted.size());
  return std::filesystem::path(text);
}

std::string current_exe_path() {
  auto path = resolved_exe_path();
  return path ? path->string() : "cvn";
}

}  // namespace hooks
