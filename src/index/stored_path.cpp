// Conversion of path texts to the stored form; see stored_path.h.
#include "index/stored_path.h"

#include <algorithm>

namespace indexing {

namespace {

std::string with_prefix(const std::filesystem::path& relative) {
  std::string text = relative.generic_string();
  while (!text.empty() && text.back() == '/') text.pop_back();  // "src/" names the folder "src"
  if (text.empty() || text == ".") return ".";
  return "./" + text;
}

bool climbs_out(const std::filesystem::path& relative) {
  return !relative.empty() && *relative.begin() == "..";
}

}  // namespace

std::string stored_path_form(std::string_view text, const std::filesystem::path& root) {
  if (text.empty()) return std::string();
  std::filesystem::path path = std::filesystem::path(text).lexically_normal();
  if (path.is_absolute()) {
    std::filesystem::path base = root.lexically_normal();
    // Component-wise prefix test: "/p/src2" is not under "/p/src".
    auto [root_end, path_at] = std::mismatch(base.begin(), base.end(), path.begin(), path.end());
    bool under_root = root_end == base.end() || (std::next(root_end) == base.end() && root_end->empty());
    if (!under_root) return std::string(text);
    return with_prefix(path.lexically_relative(base));
  }
  if (climbs_out(path)) return path.generic_string();
  return with_prefix(path);
}

}  // namespace indexing
