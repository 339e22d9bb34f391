// Reading the project's ignore file; see ignore_patterns.h.
#include "index/ignore_patterns.h"

#include <spdlog/spdlog.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "workspace/project_files.h"

namespace indexing {

namespace fs = std::filesystem;

// Turns an ignore file's text into patterns and joins them to the defaults. `load_ignore_patterns`
// looks for the current file name first and the legacy one second, passes the text it reads to
// `parse_ignore_lines`, and returns the defaults alone when neither file exists or the read fails.
IgnorePatterns parse_ignore_lines(std::string_view text) {
  IgnorePatterns patterns;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = base::trim(text.substr(start, end - start));
    if (!line.empty() && line.front() != '#') patterns.emplace_back(line);
    start = end + 1;
  }
  return patterns;
}

IgnorePatterns load_ignore_patterns(const fs::path& root, const IgnorePatterns& defaults, bool count_all) {
  IgnorePatterns patterns = defaults;
  std::error_code ec;
  std::string_view file_name = workspace::kIgnoreFileName;
  // The link itself is tested, so a dangling link under the first name still counts as present and
  // the legacy file is not tried.
  if (!fs::exists(fs::symlink_status(root / file_name, ec))) {
    file_name = workspace::kLegacyIgnoreFileName;
    if (!fs::exists(fs::symlink_status(root / file_name, ec))) return patterns;
  }
  auto text = base::read_file(root / file_name);
  if (!text) return patterns;
  IgnorePatterns from_file = parse_ignore_lines(*text);
  patterns.insert(patterns.end(), from_file.begin(), from_file.end());
  spdlog::info("Loaded {} patterns from {}", count_all ? patterns.size() : from_file.size(), file_name);
  return patterns;
}

}  // namespace indexing
