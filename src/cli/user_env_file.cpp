#include "cli/user_env_file.h"

#include <stdlib.h>

#include <filesystem>

#include "base/atomic_file.h"
#include "base/text.h"

namespace main {
namespace {

bool is_quote(char c) { return c == '"' || c == '\''; }

std::string_view strip_quotes(std::string_view value) {
  while (!value.empty() && is_quote(value.front())) value.remove_prefix(1);
  while (!value.empty() && is_quote(value.back())) value.remove_suffix(1);
  return value;
}

}  // namespace

std::vector<EnvAssignment> parse_user_env_text(std::string_view text) {
  std::vector<EnvAssignment> assignments;
  if (!base::is_valid_utf8(text)) return assignments;
  while (!text.empty()) {
    size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);

    if (line.ends_with('\r')) line.remove_suffix(1);
    line = base::trim(line);
    if (line.empty() || line.starts_with('#')) continue;
    if (line.starts_with("export ")) line.remove_prefix(7);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = base::trim(line.substr(0, eq));
    std::string_view value = strip_quotes(base::trim(line.substr(eq + 1)));
    if (name.empty() || name.find('\0') != std::string_view::npos || value.find('\0') != std::string_view::npos)
      continue;
    assignments.push_back({std::string(name), std::string(value)});
  }
  return assignments;
}

void load_user_env_file() {
  const char* home = ::getenv("HOME");
  // An empty or relative HOME would read a file relative to the working
  // folder, which may belong to an untrusted project.
  if (home == nullptr || !base::is_valid_utf8(home) || !std::filesystem::path(home).is_absolute()) return;
  auto text = base::read_file(std::filesystem::path(home) / ".cvn" / "env");
  if (!text) return;
  for (const EnvAssignment& assignment : parse_user_env_text(*text)) {
    // Without overwrite, an existing variable (even an empty one) stays;
    // that is also what makes the first line for a name win.
    ::setenv(assignment.name.c_str(), assignment.value.c_str(), 0);
  }
}

}  // namespace main
