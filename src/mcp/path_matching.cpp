// File hints and language families of paths; see path_matching.h.
#include "mcp/path_matching.h"

#include <algorithm>
#include <string>
#include <utility>

namespace mcp {

bool file_matches_hint(std::string_view path, std::string_view hint) {
  if (hint.empty()) return true;
  std::string slashed_path(path);
  std::string slashed_hint(hint);
  std::ranges::replace(slashed_path, '\\', '/');
  std::ranges::replace(slashed_hint, '\\', '/');
  std::string_view rest = slashed_hint;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  return slashed_path.find(rest) != std::string::npos;
}

std::optional<std::string_view> language_family(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kFamilies[] = {
      {"c", "c"},      {"h", "c"},      {"cc", "c"},    {"cpp", "c"},     {"hpp", "c"},   {"cxx", "c"},
      {"hxx", "c"},    {"ts", "js"},    {"js", "js"},   {"tsx", "js"},    {"jsx", "js"},  {"mjs", "js"},
      {"cjs", "js"},   {"py", "py"},    {"pyi", "py"},  {"rs", "rs"},     {"go", "go"},   {"php", "php"},
      {"cs", "cs"},    {"rb", "rb"},    {"kt", "kt"},   {"kts", "kt"},    {"java", "java"},
      {"swift", "swift"},
  };
  size_t dot = path.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const auto& [ext, family] : kFamilies) {
    if (ext == extension) return family;
  }
  return std::nullopt;
}

}  // namespace mcp
