// String escaping, which looks at eight bytes at a time: against a plain
// byte-by-byte escape, with each kind of byte that needs escaping at every
// place of texts around the eight-byte steps.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "records/json_writer.h"

namespace {

std::string escaped_byte_by_byte(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: out += u < 0x20 ? fmt::format("\\u{:04x}", u) : std::string(1, c);
    }
  }
  return out + "\"";
}

TEST(JsonEscaping, EveryByteThatNeedsEscapingIsFoundWhereverItStands) {
  // The bytes next to the ones that need escaping in value (0x1f/0x20,
  // '!' and '#', '[' and ']') and bytes above 0x7f must stay as they are.
  const std::string specials = {'\0', '\x01', '\b', '\t', '\n', '\f', '\r', '\x1f', '"', '\\'};
  const std::string plains = {' ', '!', '#', '[', ']', '\x7f', '\x80', '\xc3', '\xff', 'a'};
  for (std::size_t length = 0; length <= 20; ++length) {
    for (std::size_t at = 0; at < std::max<std::size_t>(length, 1); ++at) {
      for (const char special : specials) {
        for (const char plain : {plains[length % plains.size()], plains[(length + at) % plains.size()]}) {
          std::string text(length, plain);
          if (length > 0) text[at] = special;
          std::string out;
          records::append_escaped(out, text);
          EXPECT_EQ(out, escaped_byte_by_byte(text)) << "length " << length << ", byte " << int(special) << " at " << at;
        }
      }
    }
  }
  std::string out = "kept ";
  records::append_escaped(out, "caf\xc3\xa9 \"x\"");
  EXPECT_EQ(out, "kept \"caf\xc3\xa9 \\\"x\\\"\"");
}

}  // namespace
