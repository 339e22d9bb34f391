/*
 * Reads JSON text in one forward pass. Callers peek() at the kind of the next token and then call
 * the read that fits it; containers are opened with begin_object() or begin_array(), walked with
 * next_key() or next_element() until these report the end, and closed with end_container(). depth_
 * and first_entry_ follow the open containers, while line_ and column_ follow the cursor for error
 * messages. read_value_at() builds whole JSON values out of these same steps, and skipping, raw
 * slices and descriptions rest on it. Errors come back as values and nothing is rewound after one.
 */
#include "records/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "base/json_text.h"
#include "base/text.h"
#include "records/float_format.h"

namespace records {
namespace {

// One limit for every reader of JSON text in the program.
constexpr int kMaxDepth = base::kJsonNestingLimit;

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string quote_for_error(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

}  // namespace

JsonReader::JsonReader(std::string_view text, bool with_positions)
    : text_(text), with_positions_(with_positions) {}

// The cursor moves only through here, which keeps line_ and column_ in step with pos_. Columns
// count bytes, so a two-byte character adds 2. A newline sets the column to 0 and the next byte
// makes it 1; that is why many error branches advance first, so that the position names the
// offending byte. At the end of the text this does nothing.
void JsonReader::advance() {
  if (pos_ < text_.size()) {
    if (text_[pos_] == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    ++pos_;
  }
}

void JsonReader::skip_whitespace() {
  while (pos_ < text_.size() && is_ws(text_[pos_])) advance();
}

// Each step carries its own separator, so error() can join the steps without knowing their kind.
void JsonReader::push_path_key(std::string_view key) { path_.push_back("." + std::string(key)); }

void JsonReader::push_path_index(size_t index) { path_.push_back(fmt::format("[{}]", index)); }

void JsonReader::pop_path() {
  if (!path_.empty()) path_.pop_back();
}

base::Error JsonReader::error(std::string message) const {
  // Copies the path as it stands at this moment, so later pushes and pops do not change what is
  // reported. The steps ".a", "[2]" and ".b" become "a[2].b" once the leading point is dropped.
  if (tracking_paths_) {
    error_path_.clear();
    for (const auto& step : path_) error_path_ += step;
    if (!error_path_.empty() && error_path_.front() == '.') error_path_.erase(0, 1);
  }
  if (!with_positions_) return base::Error(std::move(message));
  return base::Error(fmt::format("{} at line {} column {}", message, line_, column_));
}

// Skipping the whitespace first places the error just before the next token rather than at the end
// of the previous one.
base::Error JsonReader::error_here(std::string message) {
  skip_whitespace();
  return error(std::move(message));
}

// Skips whitespace but leaves the token itself. The answer rests on one byte, so "tru" counts as
// True here and fails only in read_bool().
TokenKind JsonReader::peek() {
  skip_whitespace();
  if (pos_ >= text_.size()) return TokenKind::End;
  switch (text_[pos_]) {
    case '{': return TokenKind::Object;
    case '[': return TokenKind::Array;
    case '"': return TokenKind::String;
    case 't': return TokenKind::True;
    case 'f': return TokenKind::False;
    case 'n': return TokenKind::Null;
    default: {
      char c = text_[pos_];
      if (c == '-' || (c >= '0' && c <= '9')) return TokenKind::Number;
      return TokenKind::Invalid;
    }
  }
}

// Reads exactly four digits, the highest first: "00e9" gives 14 * 16 + 9 = 233. The digit is
// passed before it is judged, so an error position includes it.
base::Status JsonReader::parse_hex4(std::uint32_t& out) {
  out = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a string"));
    char c = text_[pos_];
    int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    advance();
    if (digit < 0) return std::unexpected(error("invalid escape"));
    out = out * 16 + static_cast<std::uint32_t>(digit);
  }
  return {};
}

base::Result<std::string> JsonReader::parse_string_body() {
  // The opening quote has been consumed.
  std::string out;
  while (true) {
    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a string"));
    char c = text_[pos_];
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"') {
      advance();
      return out;
    }
    // JSON allows these characters in a string only as escapes, so a raw newline or tab ends the
    // read.
    if (u < 0x20) {
      advance();
      return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (c == '\\') {
      advance();
      if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a string"));
      char e = text_[pos_];
      advance();
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (auto ok = parse_hex4(cp); !ok) return std::unexpected(ok.error());
          // A low half may only follow a high half, which the next branch handles, so one met here
          // has no partner.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return std::unexpected(error("lone leading surrogate in hex escape"));
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (pos_ + 1 >= text_.size()) return std::unexpected(error("unexpected end of hex escape"));
            if (text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
              return std::unexpected(error("lone leading surrogate in hex escape"));
            advance();
            advance();
            std::uint32_t low = 0;
            if (auto ok = parse_hex4(low); !ok) return std::unexpected(ok.error());
            if (low < 0xDC00 || low > 0xDFFF) return std::unexpected(error("lone leading surrogate in hex escape"));
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          base::append_utf8(out, cp);
          break;
        }
        default: return std::unexpected(error("invalid escape"));
      }
      continue;
    }
    if (u >= 0x80) {
      // A length of 0 marks bytes that are not valid UTF-8. A valid sequence is copied whole, then
      // passed byte by byte to keep the column right.
      size_t n = base::utf8_sequence_length(text_, pos_);
      if (n == 0) {
        advance();
        return std::unexpected(error("invalid unicode code point"));
      }
      out.append(text_.substr(pos_, n));
      for (size_t k = 0; k < n; ++k) advance();
      continue;
    }
    out += c;
    advance();
  }
}

base::Result<std::string> JsonReader::read_string() {
  // peek() also skips the whitespace, so the next advance() steps over the opening quote, as
  // parse_string_body() expects.
  if (peek() != TokenKind::String) return std::unexpected(error("expected value"));
  advance();
  return parse_string_body();
}

// Checks the JSON grammar by hand before converting, because from_chars alone would accept forms
// such as "01" or "1.". The result is unsigned for whole numbers without a sign, signed for
// negative ones, and a double for everything else.
base::Result<Number> JsonReader::read_number() {
  skip_whitespace();
  size_t start = pos_;
  bool negative = false;
  if (pos_ < text_.size() && text_[pos_] == '-') {
    negative = true;
    advance();
  }
  auto digit_at = [&](size_t p) { return p < text_.size() && text_[p] >= '0' && text_[p] <= '9'; };
  if (!digit_at(pos_)) {
    if (pos_ < text_.size()) advance();
    return std::unexpected(error(pos_ >= text_.size() && !negative ? "EOF while parsing a value" : "invalid number"));
  }
  // A leading zero must stand alone before the point or exponent: "0.5" goes on, "01" is refused.
  if (text_[pos_] == '0') {
    advance();
    if (digit_at(pos_)) {
      advance();
      return std::unexpected(error("invalid number"));
    }
  } else {
    while (digit_at(pos_)) advance();
  }
  bool is_float = false;
  if (pos_ < text_.size() && text_[pos_] == '.') {
    is_float = true;
    advance();
    if (!digit_at(pos_)) {
      if (pos_ < text_.size()) advance();
      return std::unexpected(error(pos_ >= text_.size() ? "EOF while parsing a value" : "invalid number"));
    }
    while (digit_at(pos_)) advance();
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    is_float = true;
    advance();
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) advance();
    if (!digit_at(pos_)) {
      if (pos_ < text_.size()) advance();
      return std::unexpected(error(pos_ >= text_.size() ? "EOF while parsing a value" : "invalid number"));
    }
    while (digit_at(pos_)) advance();
  }
  std::string_view literal = text_.substr(start, pos_ - start);
  // Whole numbers that do not fit 64 bits fall through to the double below: 18446744073709551616,
  // one above the unsigned maximum, is read that way.
  if (!is_float) {
    if (negative) {
      std::int64_t value = 0;
      auto [p, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
      if (ec == std::errc() && p == literal.data() + literal.size()) return Number(value);
    } else {
      std::uint64_t value = 0;
      auto [p, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
      if (ec == std::errc() && p == literal.data() + literal.size()) return Number(value);
    }
  }
  // from_chars reads the same correctly rounded value as strtod, without a
  // copy or the locale (long vectors of floats are read this way).
  double value = 0;
  auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  // from_chars reports overflow and underflow with the same code and leaves `value` unchanged, so
  // strtod has to tell them apart: 1e-400 becomes 0 and is kept, 1e400 becomes infinity and is
  // refused. strtod needs a terminated string, hence the copy.
  if (ec == std::errc::result_out_of_range || !std::isfinite(value)) {
    // Underflow reads as the nearest value, as strtod gives it.
    std::string copy(literal);
    value = std::strtod(copy.c_str(), nullptr);
    if (!std::isfinite(value)) return std::unexpected(error("number out of range"));
  }
  return Number(value);
}

base::Result<bool> JsonReader::read_bool() {
  TokenKind kind = peek();
  // Any token that does not start with "t" is compared with "false", so a wrong token fails on its
  // first byte.
  std::string_view word = kind == TokenKind::True ? "true" : "false";
  for (char expected : word) {
    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
    if (text_[pos_] != expected) {
      advance();
      return std::unexpected(error("expected ident"));
    }
    advance();
  }
  return kind == TokenKind::True;
}

base::Status JsonReader::read_null() {
  skip_whitespace();
  for (char expected : std::string_view("null")) {
    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
    if (text_[pos_] != expected) {
      advance();
      return std::unexpected(error("expected ident"));
    }
    advance();
  }
  return {};
}

// Does not check the byte it steps over, so peek() must have returned Object first. The depth is
// counted before any member is read, which bounds the recursion in read_value_at().
base::Status JsonReader::begin_object() {
  skip_whitespace();
  advance();  // "{"
  if (++depth_ > kMaxDepth) return std::unexpected(error("recursion limit exceeded"));
  first_entry_.push_back(true);
  return {};
}

// The same contract as begin_object(), with Array as the kind seen before.
base::Status JsonReader::begin_array() {
  skip_whitespace();
  advance();  // "["
  if (++depth_ > kMaxDepth) return std::unexpected(error("recursion limit exceeded"));
  first_entry_.push_back(true);
  return {};
}

// Consumes no text: next_key() or next_element() has already taken the closing bracket. It must
// run once for each container that was opened, or the outer container would go on with the inner
// one's first_entry_ flag.
void JsonReader::end_container() {
  if (!first_entry_.empty()) first_entry_.pop_back();
  --depth_;
}

// Called after the value of the only key has been read. It takes the closing brace and leaves the
// object; a second key is an error.
base::Status JsonReader::end_single_key_object() {
  auto second = next_key();
  if (!second) return std::unexpected(second.error());
  if (*second) return std::unexpected(error("expected value"));
  end_container();
  return {};
}

// Returns the key with the cursor on the first byte of its value, or an empty optional once "}"
// has been taken. The caller must read or skip that value before calling again, and a container
// must be open, since first_entry_.back() needs an element.
base::Result<std::optional<std::string>> JsonReader::next_key() {
  skip_whitespace();
  if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing an object"));
  bool first = first_entry_.back();
  if (text_[pos_] == '}') {
    advance();
    return std::optional<std::string>();
  }
  // A comma is due only before the second and later members. In {,"a":1} the comma is therefore
  // met by the key check below and refused there.
  if (!first) {
    if (text_[pos_] != ',') {
      advance();
      return std::unexpected(error("expected `,` or `}`"));
    }
    advance();
    skip_whitespace();
    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
    // Without this check a brace after a comma would be reported as a key that is not a string.
    if (text_[pos_] == '}') {
      advance();
      return std::unexpected(error("trailing comma"));
    }
  }
  // Cleared before the value is read; a nested container pushes a flag of its own and leaves this
  // one alone.
  first_entry_.back() = false;
  if (text_[pos_] != '"') {
    advance();
    return std::unexpected(error("key must be a string"));
  }
  advance();
  auto key = parse_string_body();
  if (!key) return std::unexpected(key.error());
  skip_whitespace();
  if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing an object"));
  if (text_[pos_] != ':') {
    advance();
    return std::unexpected(error("expected `:`"));
  }
  advance();
  skip_whitespace();
  if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
  return std::optional<std::string>(std::move(*key));
}

// True means that an element should follow, with the cursor at its first byte; what stands there
// is left for the value read to judge. False means that "]" has been taken and end_container() is
// due.
base::Result<bool> JsonReader::next_element() {
  skip_whitespace();
  if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a list"));
  bool first = first_entry_.back();
  if (text_[pos_] == ']') {
    advance();
    return false;
  }
  if (!first) {
    if (text_[pos_] != ',') {
      advance();
      return std::unexpected(error("expected `,` or `]`"));
    }
    advance();
    skip_whitespace();
    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
    // Caught here to name the comma; the value read would only say "expected value".
    if (text_[pos_] == ']') {
      advance();
      return std::unexpected(error("trailing comma"));
    }
  }
  first_entry_.back() = false;
  return true;
}

// Calls itself once per level of nesting, and begin_array() and begin_object() stop it at
// kMaxDepth.
base::Result<nlohmann::json> JsonReader::read_value_at(bool reject_duplicates) {
  switch (peek()) {
    case TokenKind::End: return std::unexpected(error("EOF while parsing a value"));
    case TokenKind::Invalid: advance(); return std::unexpected(error("expected value"));
    case TokenKind::String: {
      auto s = read_string();
      if (!s) return std::unexpected(s.error());
      return nlohmann::json(std::move(*s));
    }
    case TokenKind::Number: {
      auto n = read_number();
      if (!n) return std::unexpected(n.error());
      // Keeps the number's own type, so the JSON value remembers whether it was unsigned, signed
      // or floating, which describe_value() relies on.
      return std::visit([](auto v) { return nlohmann::json(v); }, *n);
    }
    case TokenKind::True:
    case TokenKind::False: {
      auto b = read_bool();
      if (!b) return std::unexpected(b.error());
      return nlohmann::json(*b);
    }
    case TokenKind::Null: {
      if (auto ok = read_null(); !ok) return std::unexpected(ok.error());
      return nlohmann::json(nullptr);
    }
    case TokenKind::Array: {
      if (auto ok = begin_array(); !ok) return std::unexpected(ok.error());
      nlohmann::json array = nlohmann::json::array();
      while (true) {
        auto more = next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        auto element = read_value_at(reject_duplicates);
        if (!element) return std::unexpected(element.error());
        array.push_back(std::move(*element));
      }
      end_container();
      return array;
    }
    case TokenKind::Object: {
      if (auto ok = begin_object(); !ok) return std::unexpected(ok.error());
      nlohmann::json object = nlohmann::json::object();
      while (true) {
        auto key = next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) break;
        // Tested before the value is read, so the error points at the repeated key's value, not
        // past it.
        if (reject_duplicates && object.contains(**key))
          return std::unexpected(error(fmt::format("duplicate field `{}`", **key)));
        auto value = read_value_at(reject_duplicates);
        if (!value) return std::unexpected(value.error());
        // When duplicates are allowed the last one wins: {"a":1,"a":2} yields 2.
        object[**key] = std::move(*value);
      }
      end_container();
      return object;
    }
  }
  return std::unexpected(error("expected value"));
}

base::Result<nlohmann::json> JsonReader::read_value(bool reject_duplicates) {
  return read_value_at(reject_duplicates);
}

// Builds the value and drops it, so skipped text must still be valid JSON; repeated keys pass.
base::Status JsonReader::skip_value() {
  // Counted like any other value: a member nobody reads is no exception to
  // the limit (reading past it unchecked ran off the stack).
  auto value = read_value_at(false);
  if (!value) return std::unexpected(value.error());
  return {};
}

// The result is a view into the reader's text and lasts no longer than that text. Whitespace
// around the value is left out, while whitespace inside it stays as written.
base::Result<std::string_view> JsonReader::read_raw_value() {
  skip_whitespace();
  const size_t start = pos_;
  if (auto skipped = skip_value(); !skipped) return std::unexpected(skipped.error());
  return text_.substr(start, pos_ - start);
}

base::Status JsonReader::expect_end() {
  skip_whitespace();
  // Whitespace after the value is fine; the first other byte is passed so that the error position
  // counts it.
  if (pos_ < text_.size()) {
    advance();
    return std::unexpected(error("trailing characters"));
  }
  return {};
}

base::Result<std::string> JsonReader::describe_and_skip() {
  switch (peek()) {
    // Containers are named by their opening byte alone, and the cursor stays on that bracket; the
    // other kinds are read to their end.
    case TokenKind::Object: return std::string("map");
    case TokenKind::Array: return std::string("sequence");
    case TokenKind::Null: {
      if (auto ok = read_null(); !ok) return std::unexpected(ok.error());
      return std::string("null");
    }
    default: break;
  }
  auto value = read_value_at(false);
  if (!value) return std::unexpected(value.error());
  return describe_value(*value);
}

// Unsigned and signed integers are fetched separately because values above the signed maximum fit
// only the unsigned type. Floats go through format_f64(), so 2.0 is shown as `2.0` and not as an
// integer.
std::string describe_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string: return "string " + quote_for_error(value.get<std::string>());
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case nlohmann::json::value_t::number_float: {
      std::string text = format_f64(value.get<double>());
      return fmt::format("floating point `{}`", text);
    }
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace records
