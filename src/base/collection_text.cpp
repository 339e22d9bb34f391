/*
 * Splits text into pieces or lines, compares and classifies names, and formats or filters small
 * lists. The separator-based splitters share one walk that hands every piece to a callback, and
 * each callback decides which to keep. Line splitting has its own loop, since a final line feed
 * must not add an empty line; the owning variant copies what the viewing one finds. No state is
 * kept between calls.
 */
#include "base/collection_text.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "base/unicode_lower.h"

namespace {

// Every piece between separators, empty ones included.
template <typename Visit>
void for_each_piece(std::string_view text, char separator, Visit&& visit) {
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      visit(text.substr(start));
      return;
    }
    visit(text.substr(start, at - start));
    // After a trailing separator, start equals the text's size; substr accepts that and yields the
    // last, empty piece.
    start = at + 1;
  }
}

}  // namespace

namespace util {

std::vector<std::string_view> split_nonempty(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for_each_piece(text, separator, [&](std::string_view piece) {
    if (!piece.empty()) pieces.push_back(piece);
  });
  return pieces;
}

bool name_matches_ignoring_case(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return base::to_lower_unicode(a) == base::to_lower_unicode(b);
}

bool is_version_tag(std::string_view name) {
  size_t slash = name.rfind('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  // The size check must come first, as it guards last[1]. "release/V3" is tested as "V3" and
  // passes; "v1/beta" is tested as "beta" and fails.
  return last.size() >= 2 && (last[0] == 'v' || last[0] == 'V') && last[1] >= '0' && last[1] <= '9';
}

}  // namespace util

namespace handlers_core {

std::vector<std::string> format_top_pairs(std::span<const std::pair<std::string, uint64_t>> pairs, size_t limit) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < pairs.size() && i < limit; ++i)
    lines.push_back(fmt::format("{} ({})", pairs[i].first, pairs[i].second));
  return lines;
}

std::vector<std::string_view> pieces_after(std::string_view text, char separator, size_t skip) {
  std::vector<std::string_view> pieces;
  size_t index = 0;
  for_each_piece(text, separator, [&](std::string_view piece) {
    // Empty pieces count towards skip: "a//b" with skip 1 gives "" and "b". A skip past the last
    // piece gives an empty list.
    if (index++ >= skip) pieces.push_back(piece);
  });
  return pieces;
}

}  // namespace handlers_core

namespace handlers_quality {

std::vector<std::string> lines_owned(std::string_view text) {
  const std::vector<std::string_view> viewed = lines_viewed(text);
  return {viewed.begin(), viewed.end()};
}

std::vector<std::string_view> lines_viewed(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (feed == std::string_view::npos) {
      text = {};
    } else {
      text.remove_prefix(feed + 1);
      // Only a line that ended in a line feed loses its carriage return: "a\r\nb\r" gives "a" and
      // "b\r".
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    lines.emplace_back(line);
  }
  return lines;
}

}  // namespace handlers_quality

namespace handlers_plan {

std::vector<std::string> json_strings(const nlohmann::json& array) {
  std::vector<std::string> strings;
  // Without this check the loop would also accept the string values of an object, or a lone string
  // as its own element.
  if (!array.is_array()) return strings;
  for (const auto& element : array)
    if (element.is_string()) strings.push_back(element.get<std::string>());
  return strings;
}

}  // namespace handlers_plan
