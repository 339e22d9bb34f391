/*
 * Shortens, counts and rewrites small pieces of UTF-8 text for display, with no state kept between
 * calls. Cutting and counting share one walk over the text, so a length test and the cut after it
 * agree on what a character is. Masking a tool word strips its punctuation first, then asks the
 * tool-name routines about what is left.
 */
#include "squad_ui/text_helpers.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "base/unicode_class.h"
#include "squad_ui/tool_names.h"

namespace squad_tui {
namespace {

// Byte offset after the first `count` characters (a stray byte counts as one).
size_t offset_after_characters(std::string_view text, size_t count, size_t* total = nullptr) {
  size_t at = 0, seen = 0, cut = std::string_view::npos;
  while (at < text.size()) {
    if (seen == count && cut == std::string_view::npos) {
      cut = at;
      // Without a total to fill in, the rest of the text need not be walked.
      if (!total) return cut;
    }
    size_t length = base::utf8_sequence_length(text, at);
    at += length == 0 ? 1 : length;
    ++seen;
  }
  if (total) *total = seen;
  return cut == std::string_view::npos ? text.size() : cut;
}

size_t character_count(std::string_view text) {
  size_t total = 0;
  // No text reaches this count, so the walk never cuts and runs to the end.
  offset_after_characters(text, static_cast<size_t>(-1), &total);
  return total;
}

// Letters and digits in the Unicode sense, or "_".
bool is_word_character(char32_t c) { return c == '_' || base::is_alphanumeric(c); }

}  // namespace

std::string format_compact_count(std::uint64_t n) {
  if (n <= 999) return std::to_string(n);
  if (n <= 999'999) return fmt::format("{:.1f}k", static_cast<double>(n) / 1000.0);
  return fmt::format("{:.1f}M", static_cast<double>(n) / 1'000'000.0);
}

std::string one_line_summary(std::string_view text) {
  for (std::string_view line : base::split_lines(text)) {
    std::string_view trimmed = base::trim_white_space(line);
    if (trimmed.empty()) continue;
    size_t total = 0;
    // One walk gives both the cut and the full length; a line of exactly 76 characters is returned
    // whole, without the ellipsis.
    size_t cut = offset_after_characters(trimmed, 76, &total);
    if (total <= 76) return std::string(trimmed);
    return std::string(trimmed.substr(0, cut)) + "…";
  }
  return "";
}

std::string mask_tool_word(std::string_view word) {
  // The core: the word without the non-word characters at both ends.
  size_t begin = 0, end = word.size();
  while (begin < end) {
    size_t length = base::utf8_sequence_length(word, begin);
    // A byte that does not decode stops the trimming and stays in the core.
    if (length == 0 || is_word_character(base::decode_utf8(word, begin, length))) break;
    begin += length;
  }
  while (end > begin) {
    // Steps back over continuation bytes (10xxxxxx) to the lead byte, since a character can only
    // be classified from its start.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(word[start]) & 0xc0) == 0x80) --start;
    size_t length = base::utf8_sequence_length(word, start);
    if (length == 0 || start + length != end || is_word_character(base::decode_utf8(word, start, length))) break;
    end = start;
  }
  std::string_view core = word.substr(begin, end - begin);
  if (core.empty() || !is_own_tool(core)) return std::string(word);
  // Finds the core at `begin`, as the characters trimmed before it are not word characters; that
  // leading punctuation is dropped from the result.
  size_t found = word.find(core);
  return tool_category(core) + std::string(word.substr(found + core.size()));
}

// The views point into the strings inside `items`, so they hold only while those items live
// unchanged. Items of another shape are skipped, not reported.
std::vector<std::string_view> content_texts(const std::vector<nlohmann::json>& items) {
  std::vector<std::string_view> texts;
  for (const nlohmann::json& item : items) {
    if (!item.is_object()) continue;
    auto type = item.find("type");
    auto text = item.find("text");
    if (type == item.end() || !type->is_string() || type->get_ref<const std::string&>() != "text") continue;
    if (text == item.end() || !text->is_string()) continue;
    texts.emplace_back(text->get_ref<const std::string&>());
  }
  return texts;
}

std::string cut_with_ellipsis(std::string_view text, std::size_t max) {
  if (character_count(text) <= max) return std::string(text);
  if (max == 0) return "…";
  // The ellipsis takes one of the `max` places: "abcdef" with max 5 keeps four characters and
  // gives "abcd…".
  return std::string(text.substr(0, offset_after_characters(text, max - 1))) + "…";
}

}  // namespace squad_tui
