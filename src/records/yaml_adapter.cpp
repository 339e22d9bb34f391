// Turning a YAML document into positioned JSON; see yaml_adapter.h.
//
// yaml-cpp throws; every exception stays inside this file.
#include "records/yaml_adapter.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include "records/float_format.h"

namespace records {
namespace {

// Anchors let a small file stand for a huge or endless tree; these bounds
// stop the conversion long before memory or the stack run out.
constexpr int kMaxDepth = 256;
constexpr std::size_t kMaxNodes = 1'000'000;

SourceMark mark_of(const YAML::Mark& mark, SourceMark fallback) {
  if (mark.line < 0 || mark.column < 0) return fallback;
  return SourceMark{static_cast<std::size_t>(mark.line) + 1, static_cast<std::size_t>(mark.column) + 1};
}

bool is_null_text(std::string_view s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }

std::optional<bool> bool_text(std::string_view s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

bool all_of(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) return false;
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The JSON token of a plain integer scalar, or nothing when it is not one.
std::optional<std::string> integer_token(std::string_view s) {
  int base = 10;
  bool negative = false;
  std::string_view digits = s;
  if (s.starts_with("0x")) {
    base = 16;
    digits = s.substr(2);
    if (!all_of(digits, is_hex)) return std::nullopt;
  } else if (s.starts_with("0o")) {
    base = 8;
    digits = s.substr(2);
    if (!all_of(digits, is_octal)) return std::nullopt;
  } else {
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
    if (!all_of(digits, is_digit)) return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc{} || end != digits.data() + digits.size()) {
    // Too large for 64 bits: YAML still calls it a number.
    return format_f64(std::strtod(std::string(s).c_str(), nullptr));
  }
  if (!negative || value == 0) return std::to_string(value);
  if (value > static_cast<std::uint64_t>(INT64_MAX) + 1) return format_f64(-static_cast<double>(value));
  return "-" + std::to_string(value);
}

bool is_float_text(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

bool is_special_float(std::string_view s) {
  for (std::string_view t : {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf", "-.INF", ".nan",
                             ".NaN", ".NAN"})
    if (s == t) return true;
  return false;
}

class Converter {
 public:
  explicit Converter(PositionedJson& out) : out_(out) {}

  base::Status node(const YAML::Node& n, SourceMark parent, int depth) {
    SourceMark mark = mark_of(n.Mark(), parent);
    if (depth > kMaxDepth) return base::fail("recursion limit exceeded at line {} column {}", mark.line, mark.column);
    if (++nodes_ > kMaxNodes)
      return base::fail("repetition limit exceeded at line {} column {}", mark.line, mark.column);
    switch (n.Type()) {
      case YAML::NodeType::Undefined:
      case YAML::NodeType::Null: out_.literal_value("null", mark); return {};
      case YAML::NodeType::Scalar: scalar(n, mark); return {};
      case YAML::NodeType::Sequence: {
        out_.open_array(mark);
        for (const auto& element : n)
          if (auto ok = node(element, mark, depth + 1); !ok) return ok;
        out_.close_array(mark);
        return {};
      }
      case YAML::NodeType::Map: {
        out_.open_object(mark);
        for (const auto& entry : n) {
          SourceMark key_mark = mark_of(entry.first.Mark(), mark);
          if (!entry.first.IsScalar() && !entry.first.IsNull())
            return base::fail("invalid type: {}, expected a string key at line {} column {}",
                              entry.first.IsMap() ? "map" : "sequence", key_mark.line, key_mark.column);
          out_.key(entry.first.IsNull() ? std::string("null") : entry.first.Scalar(), key_mark);
          if (auto ok = node(entry.second, key_mark, depth + 1); !ok) return ok;
        }
        out_.close_object(mark);
        return {};
      }
    }
    return {};
  }

 private:
  void scalar(const YAML::Node& n, SourceMark mark) {
    const std::string& text = n.Scalar();
    const std::string& tag = n.Tag();
    // "!" marks a quoted scalar, which is text whatever it spells.
    if (tag == "!" || tag == "tag:yaml.org,2002:str") {
      out_.string_value(text, mark);
      return;
    }
    if (is_null_text(text)) {
      out_.literal_value("null", mark);
    } else if (auto b = bool_text(text)) {
      out_.literal_value(*b ? "true" : "false", mark);
    } else if (auto integer = integer_token(text)) {
      out_.literal_value(*integer, mark);
    } else if (is_float_text(text)) {
      out_.literal_value(format_f64(std::strtod(text.c_str(), nullptr)), mark);
    } else if (is_special_float(text)) {
      // JSON has no spelling for these; a number too large to read keeps
      // them numbers that no field accepts.
      out_.literal_value(text[0] == '-' ? "-1e999" : "1e999", mark);
    } else {
      out_.string_value(text, mark);
    }
  }

  PositionedJson& out_;
  std::size_t nodes_ = 0;
};

}  // namespace

base::Result<PositionedJson> yaml_document(std::string_view text) {
  std::vector<YAML::Node> documents;
  try {
    documents = YAML::LoadAll(std::string(text));
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) return base::fail(e.msg);
    return base::fail("{} at line {} column {}", e.msg, e.mark.line + 1, e.mark.column + 1);
  } catch (const std::exception& e) {
    return base::fail(e.what());
  }
  if (documents.empty()) return base::fail("EOF while parsing a value");
  if (documents.size() > 1)
    return base::fail("deserializing from YAML containing more than one document is not supported");
  PositionedJson out;
  try {
    Converter converter(out);
    if (auto ok = converter.node(documents.front(), SourceMark{}, 0); !ok) return std::unexpected(ok.error());
  } catch (const std::exception& e) {
    return base::fail(e.what());
  }
  return out;
}

}  // namespace records
