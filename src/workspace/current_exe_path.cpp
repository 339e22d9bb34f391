#include "workspace/current_exe_path.h"

#include <string_view>
#include <system_error>

namespace hooks {

namespace {
constexpr std::string_view kDeleted = " (deleted)";
}

std::optional<std::filesystem::path> resolved_exe_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  std::string text = path.string();
  if (text.ends_with(kDeleted)) text.resize(text.size() - kDeleted.size());
  return std::filesystem::path(text);
}

std::string current_exe_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return "cvn";
  return exe_path_from_link_text(path.string());
}

std::string exe_path_from_link_text(std::string text) {
  if (!text.ends_with(kDeleted)) return text;
  // The file was replaced or removed since start: a command naming a path
  // that is gone would fail on every hook, so fall back to PATH's cvn.
  text.resize(text.size() - kDeleted.size());
  std::error_code error;
  return std::filesystem::exists(text, error) ? text : "cvn";
}

}  // namespace hooks
