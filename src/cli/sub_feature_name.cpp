/*
 * Decides whether a text may name a sub-feature and words the refusal. Trimming serves only the
 * comparison with the reserved name; an accepted name is returned with its white space. The parser
 * reuses the refusal check and adds the argument's name to the message.
 */
#include "cli/sub_feature_name.h"

#include <cstdint>

#include <fmt/format.h>

#include "base/text.h"

namespace cli {
namespace {

constexpr const char* kInvalidUtf8 = "invalid UTF-8 was detected in one or more arguments";

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Well-formed UTF-8 without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t length = base::utf8_sequence_length(text, begin);
    if (length == 0 || !is_white_space(base::decode_utf8(text, begin, length))) break;
    begin += length;
  }
  size_t end = text.size();
  while (end > begin) {
    // Steps back from the last byte over continuation bytes to the start of the character: for
    // U+3000, stored as E3 80 80, it moves two bytes back to E3 and decodes all three.
    size_t start = end - 1;
    while (start > begin && is_continuation(text[start])) --start;
    if (!is_white_space(base::decode_utf8(text, start, end - start))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace

std::optional<std::string> sub_feature_name_refusal(std::string_view raw) {
  // Must come first, because the trimming below relies on well-formed UTF-8.
  if (!base::is_valid_utf8(raw)) return std::string(kInvalidUtf8);
  // "  (none) " is refused like "(none)", while "(none) x" is accepted.
  if (trim_white_space(raw) == kReservedSubFeatureName)
    return fmt::format("\"{}\" is a reserved sub-feature name", kReservedSubFeatureName);
  return std::nullopt;
}

std::expected<std::string, std::string> parse_sub_feature_name(const Arg* arg, std::string_view raw) {
  auto refusal = sub_feature_name_refusal(raw);
  if (!refusal) return std::string(raw);
  // This case returns the bare message, as the longer one below would quote the invalid bytes.
  if (!base::is_valid_utf8(raw)) return std::unexpected(std::string(kInvalidUtf8));
  return std::unexpected(
      fmt::format("invalid value '{}' for '{}': {}", raw, arg ? arg->display_name() : "...", *refusal));
}

}  // namespace cli
