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

// Whether `text` is already in the stored form: "./" and then components
// that are neither empty, "." nor "..". Every path this program writes is,
// and a start reads tens of thousands of them (the index state's keys), so
// the normalisation below is skipped for them.
bool already_stored_form(std::string_view text) {
  if (!text.starts_with("./") || text.size() == 2) return false;
  std::size_t begin = 2;
  while (begin <= text.size()) {
    std::size_t end = text.find('/', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(begin, end - begin);
    if (part.empty() || part == "." || part == "..") return false;
    begin = end + 1;
  }
  return true;
}

}  // namespace

std::string stored_path_form(std::string_view text, const std::filesystem::path& root) {
  if (text.empty()) return std::string();
  if (already_stored_form(text)) return std::string(text);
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
