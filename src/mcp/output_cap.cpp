/*
 * Shortens a text that exceeds a byte limit and appends a note with the sizes; the note comes on
 * top of the limit, so the result can be longer than `max_bytes`.
 */
#include "mcp/output_cap.h"

#include <fmt/format.h>

namespace mcp {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so a cut just before one would split a
// character.
bool is_char_boundary(const std::string& text, size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

}  // namespace

std::string apply_output_cap(std::string text, std::uint64_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t cut = static_cast<size_t>(max_bytes);
  while (cut > 0 && !is_char_boundary(text, cut)) --cut;
  std::string_view kept = std::string_view(text).substr(0, cut);
  const size_t last_break = kept.rfind('\n');
  if (last_break != std::string_view::npos && last_break >= cut / 2) {
    kept = kept.substr(0, last_break);
    return fmt::format(
        "{}\n\n--- OUTPUT TRUNCATED ({} chars shown of {}) --- Use more specific queries to reduce output.", kept,
        kept.size(), text.size());
  }
  // With a limit of 8, "ab\ncdefghij" has its break at 2, below 8 / 2, so the line starting at 3
  // is reported cut after 5 of its 8 bytes.
  const size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
  const size_t line_end = std::min(text.find('\n', line_start), text.size());
  return fmt::format(
      "{}\n\n--- OUTPUT TRUNCATED ({} chars shown of {}; its last line is cut after {} of its {} bytes) --- Use more "
      "specific queries to reduce output.",
      kept, kept.size(), text.size(), kept.size() - line_start, line_end - line_start);
}

}  // namespace mcp
