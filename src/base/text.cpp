/*
 * Validates, decodes, trims, splits and escapes text held as bytes. Most of the walks over
 * non-ASCII text rest on utf8_sequence_length, which checks one sequence and gives its length, or
 * 0 when it is malformed. Loops that carry on past a malformed byte advance by one, so they still
 * reach the end. Functions that return string_view hand out parts of the caller's text, which must
 * outlive them; those that return a string build a new one.
 */
#include "base/text.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace base {

// The index must be below text.size(). The lead byte fixes how many continuation bytes must
// follow, and for four lead bytes the first of these has a narrower range. E2 80 A6 gives 3.
size_t utf8_sequence_length(std::string_view text, size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  size_t extra;
  if (c < 0x80) return 1;
  // Bytes 80 to BF only continue a sequence, and C0 and C1 could only start overlong forms, so
  // they all end in the 0 below.
  if (c >= 0xC2 && c <= 0xDF) extra = 1;
  else if (c >= 0xE0 && c <= 0xEF) extra = 2;
  else if (c >= 0xF0 && c <= 0xF4) extra = 3;
  else return 0;
  // The last byte sits at i + extra, so a sequence cut off by the end of the text counts as
  // malformed.
  if (i + extra >= text.size()) return 0;
  for (size_t k = 1; k <= extra; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  unsigned char next = static_cast<unsigned char>(text[i + 1]);
  if (c == 0xE0 && next < 0xA0) return 0;   // overlong
  if (c == 0xED && next >= 0xA0) return 0;  // surrogates
  if (c == 0xF0 && next < 0x90) return 0;   // overlong
  if (c == 0xF4 && next >= 0x90) return 0;  // above U+10FFFF
  return extra + 1;
}

char32_t decode_utf8(std::string_view text, size_t at, size_t length) {
  auto lead = static_cast<unsigned char>(text[at]);
  if (length == 1) return lead;
  // The shift leaves the payload bits of the lead byte: 1F for two bytes, 0F for three, 07 for
  // four. E2 82 AC starts as 2, becomes 82 and ends as U+20AC.
  char32_t value = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) value = (value << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  return value;
}

// Writes the shortest form by range and checks nothing: the caller must pass a code point that is
// no surrogate and not above U+10FFFF. U+2026 becomes E2 80 A6.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    // Source and note texts are mostly ASCII: skip it eight bytes at a time.
    while (i + 8 <= text.size()) {
      // Copied with memcpy because the position need not be aligned for a 64-bit read.
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      // A set top bit in one of the eight bytes means non-ASCII; the mask is the same in either
      // byte order.
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i >= text.size()) break;
    // Handles the ASCII bytes ahead of the non-ASCII one in a mixed word, and the last few bytes
    // that do not fill a word.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = utf8_sequence_length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string_view trim(std::string_view text) {
  // Comparing bytes is enough here, since every byte of a non-ASCII UTF-8 character is 0x80 or
  // above.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool is_white_space(char32_t c) {
  if (c >= 0x09 && c <= 0x0D) return true;
  switch (c) {
    case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Length of the white-space character at text[at], or 0 when none is there.
size_t white_space_length_at(std::string_view text, size_t at) {
  // (An ASCII byte is a sequence of its own: most text needs no decoding.)
  if (const auto byte = static_cast<unsigned char>(text[at]); byte < 0x80) return is_white_space(byte) ? 1 : 0;
  size_t length = utf8_sequence_length(text, at);
  if (length == 0 || !is_white_space(decode_utf8(text, at, length))) return 0;
  return length;
}

// Length of the white-space character that ends text[..end], or 0.
size_t white_space_length_before(std::string_view text, size_t end) {
  // The end must be at least 1, as the byte before it is read.
  if (const auto byte = static_cast<unsigned char>(text[end - 1]); byte < 0x80) return is_white_space(byte) ? 1 : 0;
  // Steps back over continuation bytes to the lead byte, four bytes at most. For E2 80 83 (U+2003)
  // it goes back two and finds a sequence of length 3.
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  size_t length = utf8_sequence_length(text, start);
  // The sequence must end exactly at end; a shorter one would leave stray bytes after it, which
  // are not white space.
  if (length != end - start || !is_white_space(decode_utf8(text, start, length))) return 0;
  return length;
}

}  // namespace

bool is_name_byte(char c) {
  // std::isalnum is undefined for negative values, which a plain char can hold.
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || std::isalnum(byte) != 0 || c == '_' || c == '$';
}

bool contains_as_name(std::string_view text, std::string_view name) {
  if (name.empty()) return true;
  // A side of the name that is no name byte needs no boundary: "./utils" may follow anything, but
  // must not run on into another letter.
  const bool bounded_front = is_name_byte(name.front());
  const bool bounded_back = is_name_byte(name.back());
  // Moves on by one byte, not by the name's length, so overlapping occurrences are tried: in
  // "ba.a.a" the name "a.a" fails at 1 but matches at 3.
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if (bounded_front && at > 0 && is_name_byte(text[at - 1])) continue;
    if (bounded_back && end < text.size() && is_name_byte(text[end])) continue;
    return true;
  }
  return false;
}

std::string_view trim_leading_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t length = white_space_length_at(text, begin);
    if (length == 0) break;
    begin += length;
  }
  return text.substr(begin);
}

std::string_view trim_white_space(std::string_view text) {
  text = trim_leading_white_space(text);
  size_t end = text.size();
  while (end > 0) {
    size_t length = white_space_length_before(text, end);
    if (length == 0) break;
    end -= length;
  }
  return text.substr(0, end);
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      // The blank is only noted here and written before the next visible byte, so leading and
      // trailing runs vanish.
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::size_t code_before_comment(std::string_view line, std::string_view comment_marker,
                                const std::function<void(char)>& visit) {
  // Holds the quote that opened the current literal, or 0 outside one, so the other kind of quote
  // inside it is ordinary text. An unclosed literal runs to the end of the line.
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      // Skips the escaped byte, so that \" does not close the literal.
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    else if (!comment_marker.empty() && line.substr(i).starts_with(comment_marker)) return i;
    else if (visit) visit(c);
  }
  return line.size();
}

std::vector<std::string_view> split_outside_brackets(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // One depth serves all bracket kinds, without checking that they pair up. A closing bracket at
    // depth 0 is ignored, so a stray one cannot push the count below zero and stop later splits.
    if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
    else if ((c == '>' || c == ')' || c == ']' || c == '}') && depth > 0) --depth;
    else if (c == separator && depth == 0) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last piece is added even when empty: an empty text gives one empty piece, and "a," gives
  // "a" and "".
  pieces.push_back(text.substr(start));
  return pieces;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t piece_start = 0;
  for (size_t at = 0; at < text.size();) {
    size_t length = white_space_length_at(text, at);
    if (length == 0) {
      size_t step = utf8_sequence_length(text, at);
      at += step == 0 ? 1 : step;
      continue;
    }
    // Nothing lies between two adjacent white-space characters or before a leading one, so no
    // piece is added there.
    if (at > piece_start) pieces.push_back(text.substr(piece_start, at - piece_start));
    at += length;
    piece_start = at;
  }
  if (piece_start < text.size()) pieces.push_back(text.substr(piece_start));
  return pieces;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a line feed after it, a carriage return at the end of the text stays in the line.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t n = utf8_sequence_length(bytes, i);
    if (n == 0) {
      // These bytes are U+FFFD. Each bad byte gets its own, so a cut-off E2 80 yields two.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

namespace {

// Appends the escape of a C0 control character or DEL; false for any
// other byte.
bool append_control_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    case '\t': out += "\\t"; return true;
    case '\0': out += "\\0"; return true;
    default:
      if (c >= 0x20 && c != 0x7f) return false;
      out += fmt::format("\\u{{{:x}}}", c);
      return true;
  }
}

}  // namespace

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (!append_control_escape(out, c)) out += static_cast<char>(c);
  }
  out += '"';
  return out;
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    // C1 controls (U+0080 to U+009F, as two UTF-8 bytes) steer terminals too.
    if (c == 0xC2 && at + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[at + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        out += fmt::format("\\u{{{:x}}}", next);
        ++at;
        continue;
      }
    }
    if (!append_control_escape(out, c)) out += static_cast<char>(c);
  }
  return out;
}

std::string reply_excerpt(std::string_view body) {
  constexpr size_t kShownBytes = 512;
  size_t cut = 0;
  while (cut < body.size()) {
    size_t length = utf8_sequence_length(body, cut);
    if (length == 0) length = 1;
    // Stops before a sequence that would cross the limit: with 510 bytes taken, a three-byte
    // character is left out whole.
    if (cut + length > kShownBytes) break;
    cut += length;
  }
  // The limit counts bytes of the body, so the result can be longer once bad bytes and controls
  // are replaced.
  std::string out = escape_controls(lossy_utf8(body.substr(0, cut)));
  if (cut < body.size()) out += fmt::format("\u2026 ({} bytes)", body.size());
  return out;
}

namespace {

// Whether the code point of `length` bytes at `at` is a control character
// a terminal acts on: C0, DEL, or C1 (U+0080 to U+009F, two UTF-8 bytes).
bool steers_terminal(std::string_view text, size_t at, size_t length) {
  const auto c = static_cast<unsigned char>(text[at]);
  // A length of 2 guarantees that the next byte exists and is at least 0x80, so only the upper
  // bound needs a test.
  const bool c1 = c == 0xC2 && length == 2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
  return c < 0x20 || c == 0x7F || c1;
}

}  // namespace

std::string one_line_preview(std::string_view text, size_t characters) {
  std::string out;
  size_t at = 0;
  // A malformed byte counts as one character, like a whole code point.
  for (size_t taken = 0; at < text.size() && taken < characters; ++taken) {
    size_t length = utf8_sequence_length(text, at);
    if (length == 0) length = 1;
    if (steers_terminal(text, at, length))
      out += ' ';
    else
      out.append(text.substr(at, length));
    at += length;
  }
  if (at < text.size()) out += "\u2026";
  return out;
}

std::string terminal_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    size_t length = utf8_sequence_length(text, at);
    if (length == 0) length = 1;
    // Only the carriage return is skipped; the next round keeps the line feed. One standing alone
    // becomes a blank below.
    if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
      ++at;  // a Windows line end is a line end
      continue;
    }
    if (c == '\n' || c == '\t')
      out += static_cast<char>(c);
    else if (steers_terminal(text, at, length))
      out += ' ';
    else
      out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

std::string pad_to_characters(std::string_view text, size_t width) {
  // Counts the bytes that are not continuation bytes, which is one per character in valid UTF-8.
  size_t chars = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++chars;
  std::string out(text);
  if (chars < width) out.append(width - chars, ' ');
  return out;
}

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  // Removes a single plus, which std::from_chars does not accept; "++5" therefore still fails.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The error code catches overflow and a missing digit, the end check trailing bytes as in "12x".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace base
