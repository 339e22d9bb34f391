// Inline markers: "#QV(tag): note" after a comment sign, left in the code
// while a feature is built. The session capture turns the markers that a
// commit range added into chapters; `strip-markers` lists and removes the
// markers of the working tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace markers {

struct InlineMarker {
  std::string text;
  std::optional<std::string> tag;
  size_t prefix_position = 0;  // where the comment sign starts
};

struct MarkerHit {
  std::string file;
  std::uint32_t line = 0;
  std::string text;
  std::optional<std::string> tag;
  std::string commit;
  std::string date;
};

struct StrippedMarker {
  std::string file;
  std::uint32_t line = 0;
  std::string text;
  bool operator==(const StrippedMarker&) const = default;
};

struct StripResult {
  std::vector<StrippedMarker> markers;    // sorted by file, then line
  std::vector<std::string> failed_files;  // markers found but the file not rewritten
};

std::optional<InlineMarker> parse_marker(std::string_view line, std::string_view file_path);
std::vector<MarkerHit> scan_range(const std::filesystem::path& repo, const std::string& base, const std::string& head,
                                  size_t limit);
StripResult strip_markers(const std::filesystem::path& repo, bool apply);
bool markers_enabled();

}  // namespace markers
