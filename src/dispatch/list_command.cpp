#include "dispatch/list_command.h"

#include <fmt/format.h>

#include "base/output.h"
#include "base/text.h"

namespace dispatch {

namespace {

constexpr size_t kNameBytes = 25;
constexpr size_t kWholePathBelowBytes = 39;
constexpr size_t kPathTailBytes = 35;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t character_count(std::string_view text) {
  size_t count = 0;
  for (char c : text)
    if (!is_continuation_byte(c)) ++count;
  return count;
}

// Column widths count characters, not bytes; a longer value is not cut.
std::string pad_left(std::string_view text, size_t width) {
  size_t n = character_count(text);
  return std::string(n < width ? width - n : 0, ' ') + std::string(text);
}
std::string pad_right(std::string_view text, size_t width) {
  size_t n = character_count(text);
  return std::string(text) + std::string(n < width ? width - n : 0, ' ');
}

std::string row(std::string_view number, std::string_view name, std::string_view path, std::string_view nodes) {
  return fmt::format("{}  {} {} {}\n", pad_left(number, 3), pad_right(name, 25), pad_right(path, 40),
                     pad_left(nodes, 8));
}

// At most 25 bytes, never splitting a character.
std::string_view cut_name(std::string_view name) {
  if (name.size() <= kNameBytes) return name;
  size_t end = kNameBytes;
  while (end > 0 && is_continuation_byte(name[end])) --end;
  return name.substr(0, end);
}

// Whole when short, else "..." and the last 35 bytes, the start moved back
// to a character boundary (so the tail may be a little longer).
std::string shown_path(std::string_view path) {
  if (path.size() < kWholePathBelowBytes) return std::string(path);
  size_t start = path.size() - kPathTailBytes;
  while (start > 0 && is_continuation_byte(path[start])) --start;
  return "..." + std::string(path.substr(start));
}

}  // namespace

std::string list_text(const workspace::ProjectRegistry& registry) {
  if (registry.projects.empty())
    return "No projects registered yet.\n\nIndex a project with:\n  cvn watch /path/to/project\n";
  std::string out = "Known projects:\n\n";
  out += row("#", "NAME", "PATH", "NODES");
  out += std::string(80, '-') + "\n";
  for (size_t i = 0; i < registry.projects.size(); ++i) {
    const auto& entry = registry.projects[i];
    const std::string nodes = entry.nodes ? std::to_string(*entry.nodes) : "-";
    const std::string name = base::lossy_utf8(cut_name(entry.name));
    out += row(std::to_string(i + 1), name, shown_path(base::lossy_utf8(entry.path.native())), nodes);
  }
  out +=
      "\nCommands:\n"
      "  cvn dashboard 1        # Open dashboard for project #1\n"
      "  cvn dashboard myproj   # Open by name\n"
      "  cvn forget 1           # Remove from list\n";
  return out;
}

base::Status run_list() {
  auto registry = workspace::ProjectRegistry::load();
  // A damaged registry lists as empty, but the user should know why the
  // projects are missing; the file itself is left untouched.
  if (!registry) base::eprint("warning: the project registry could not be read: {}\n", registry.error().one_line());
  base::write_stdout(list_text(registry ? *registry : workspace::ProjectRegistry{}));
  return {};
}

}  // namespace dispatch
