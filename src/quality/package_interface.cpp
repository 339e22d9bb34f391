// See package_interface.h.
#include "quality/package_interface.h"

#include <deque>
#include <optional>
#include <system_error>
#include <utility>

#include "base/regex.h"
#include "base/text.h"
#include "tools/navigation/conventions.h"
#include "tools/refactor/script_barrels.h"

namespace handlers_quality {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWhole = "*";

bool is_entry_name(std::string_view file) {
  const std::size_t slash = file.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  for (std::string_view entry : {"index.ts", "index.tsx", "index.mts", "index.js", "index.jsx", "index.mjs", "index.cjs"})
    if (name == entry) return true;
  return false;
}

// The names an `export { a, b as c, type d }` list takes from its module:
// those before any `as`.
std::vector<std::string> listed_names(std::string_view list) {
  std::vector<std::string> names;
  for (std::string_view item : base::split_outside_brackets(list, ',')) {
    item = base::trim_white_space(item);
    if (item.starts_with("type ")) item = base::trim_white_space(item.substr(5));
    std::size_t end = 0;
    while (end < item.size() && base::is_name_byte(item[end])) ++end;
    if (end > 0) names.emplace_back(item.substr(0, end));
  }
  return names;
}

}  // namespace

PackageInterface::PackageInterface(const fs::path& root, const std::vector<std::string_view>& files) {
  static const base::Regex whole =
      *base::Regex::compile(R"(\bexport\s*\*\s*(?:as\s+[A-Za-z_$][\w$]*\s+)?from\s*['"]([^'"]+)['"])");
  static const base::Regex named =
      *base::Regex::compile(R"(\bexport\s+(?:type\s+)?\{([^}]*)\}\s*from\s*['"]([^'"]+)['"])");
  const std::optional<fs::path> canonical_root = handlers_refactor::canonical_of(root);
  if (!canonical_root) return;
  // The stored path of a file a specifier names, inside the project.
  auto stored_of = [&](const std::string& from, std::string_view specifier) -> std::optional<std::string> {
    if (!specifier.starts_with('.')) return std::nullopt;  // another package's
    const fs::path folder = (*canonical_root / fs::path(from).relative_path()).parent_path();
    const std::optional<fs::path> target = handlers_refactor::resolve_script_specifier(folder, specifier);
    if (!target) return std::nullopt;
    const fs::path relative = target->lexically_relative(*canonical_root);
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    return "./" + relative.generic_string();
  };
  // A file is read again when it was handed more names since it was last
  // read (once for all of them: a barrel may name a module's thousand
  // exports one by one); a name is added once, so the walk ends.
  std::deque<std::string> todo;
  std::unordered_set<std::string> pending;
  auto hand = [&](const std::string& file, std::string_view name) {
    auto& names = handed_[file];
    if (names.contains(std::string(kWhole)) || !names.emplace(name).second) return;
    if (pending.insert(file).second) todo.push_back(file);
  };
  for (std::string_view file : files)
    if (is_entry_name(file)) hand(std::string(file), kWhole);
  while (!todo.empty()) {
    const std::string file = std::move(todo.front());
    todo.pop_front();
    pending.erase(file);
    auto text = handlers_core::read_project_file(root, file);
    if (!text) continue;
    const std::unordered_set<std::string> names = handed_[file];
    const bool all = names.contains(std::string(kWhole));
    // (A name the file does not declare may come through its `export *`.)
    for (const auto& match : whole.find_all(*text))
      if (auto target = stored_of(file, match.group(1)))
        for (const std::string& name : names) hand(*target, all ? kWhole : std::string_view(name));
    for (const auto& match : named.find_all(*text))
      if (auto target = stored_of(file, match.group(2)))
        for (const std::string& name : listed_names(match.group(1)))
          if (all || names.contains(name)) hand(*target, name);
  }
}

bool PackageInterface::hands_out(std::string_view file, std::string_view name) const {
  auto found = handed_.find(std::string(file));
  return found != handed_.end() && (found->second.contains(std::string(kWhole)) || found->second.contains(std::string(name)));
}

}  // namespace handlers_quality
