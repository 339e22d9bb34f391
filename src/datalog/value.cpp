// Value text form and ordering.
#include "datalog/value.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

namespace datalog {

namespace {

// The case numbers are positions in the variant declared for Value::data, so reordering its
// alternatives means changing these too. Int and Float share a rank, which is what lets compare
// weigh them by numeric value.
int rank(const Value& v) {
  switch (v.data.index()) {
    case 0: return 0;          // null
    case 1: return 1;          // bool
    case 2: case 3: return 2;  // numbers
    case 4: return 3;          // string
    case 5: return 4;          // bytes
    default: return 5;         // list
  }
}

// Two Ints never pass through double, because neighbours above 2^53 would round to the same double
// and compare as equal. A mixed pair is compared as doubles.
int compare_numbers(const Value& a, const Value& b) {
  if (a.is_int() && b.is_int()) return a.as_int() < b.as_int() ? -1 : (a.as_int() > b.as_int() ? 1 : 0);
  double x = a.is_int() ? static_cast<double>(a.as_int()) : a.as_float();
  double y = b.is_int() ? static_cast<double>(b.as_int()) : b.as_float();
  if (x < y) return -1;
  if (x > y) return 1;
  return 0;
}

// std::string::compare orders chars as unsigned bytes and puts a prefix before the longer string;
// its result is cut down to -1, 0 or 1.
int compare_bytes(const std::string& a, const std::string& b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void append_quoted(std::string& out, const std::string& s) {
  out += '"';
  // Runs that need no escape go in whole: a list of thousands of ids
  // bound as one parameter is all such runs.
  std::size_t plain = 0;
  // plain marks where the pending unescaped run starts. For a"b, the quote at i = 1 flushes a,
  // sets plain to 2 and writes the escape; the append after the loop flushes b.
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative and pass for control
    // characters; as it is they go out unchanged.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) out += fmt::format("\\u{:04x}", c);
        else out += static_cast<char>(c);
    }
  }
  out.append(s, plain, s.size() - plain);
  out += '"';
}

std::string base64(const std::string& data) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
  // bytes.
  for (; i + 2 < data.size(); i += 3) {
    unsigned n = (unsigned char)data[i] << 16 | (unsigned char)data[i + 1] << 8 | (unsigned char)data[i + 2];
    out += table[n >> 18];
    out += table[(n >> 12) & 63];
    out += table[(n >> 6) & 63];
    out += table[n & 63];
  }
  // One byte left gives two digits and two pads (M becomes TQ==), two bytes give three digits and
  // one pad (Ma becomes TWE=). A length divisible by three takes neither branch.
  if (i + 1 == data.size()) {
    unsigned n = (unsigned char)data[i] << 16;
    out += table[n >> 18];
    out += table[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == data.size()) {
    unsigned n = (unsigned char)data[i] << 16 | (unsigned char)data[i + 1] << 8;
    out += table[n >> 18];
    out += table[(n >> 12) & 63];
    out += table[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

// The json flag changes just two cases, non-finite floats and the bytes prefix, and is handed down
// to nested lists.
void append_text(std::string& out, const Value& v, bool json) {
  switch (v.data.index()) {
    case 0: out += "null"; break;
    case 1: out += v.data.index() == 1 && std::get<bool>(v.data) ? "true" : "false"; break;
    case 2: out += std::to_string(v.as_int()); break;
    case 3: {
      double d = v.as_float();
      // JSON has no token for NaN or the infinities.
      if (json && !std::isfinite(d)) out += "null";
      else out += format_float(d);
      break;
    }
    case 4: append_quoted(out, v.as_string()); break;
    case 5: append_quoted(out, json ? base64(v.as_bytes().data) : "b64:" + base64(v.as_bytes().data)); break;
    default: {
      out += '[';
      bool first = true;
      for (const Value& item : v.as_list()) {
        if (!first) out += ',';
        first = false;
        append_text(out, item, json);
      }
      out += ']';
    }
  }
}

}  // namespace

std::string format_float(double d) {
  // Non-finite values leave early, or the check below would turn them into text such as nan.0.
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  // to_chars writes no terminating zero, so the string is built from the end pointer.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  std::string text(buffer, end);
  // 42.0 comes out of to_chars as 42 and would read as an Int; 1e+30 already shows an exponent and
  // stays.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

const char* Value::kind_name() const {
  // Indexed by the variant's position, so the names must keep the order of its alternatives.
  static const char* names[] = {"Null", "Bool", "Int", "Float", "String", "Bytes", "List"};
  return names[data.index()];
}

const char* CellRef::kind_name() const {
  switch (kind) {
    case Kind::Null: return "Null";
    case Kind::Int: return "Int";
    case Kind::Float: return "Float";
    case Kind::Text: return "String";
  }
  return "Null";
}

Value CellRef::to_value() const {
  switch (kind) {
    case Kind::Null: return Value();
    case Kind::Int: return Value(int_value);
    case Kind::Float: return Value(float_value);
    case Kind::Text: return Value(std::string(text));
  }
  return Value();
}

std::string Value::to_text() const {
  std::string out;
  append_text(out, *this, false);
  return out;
}

std::string Value::to_json() const {
  std::string out;
  append_text(out, *this, true);
  return out;
}

int compare(const Value& a, const Value& b) {
  int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 0: return 0;
    case 1: return std::get<bool>(a.data) == std::get<bool>(b.data) ? 0 : (std::get<bool>(a.data) ? 1 : -1);
    case 2: return compare_numbers(a, b);
    case 3: return compare_bytes(a.as_string(), b.as_string());
    case 4: return compare_bytes(a.as_bytes().data, b.as_bytes().data);
    default: {
      const List& x = a.as_list();
      const List& y = b.as_list();
      // The first differing item decides; if there is none, the shorter list sorts first, so [1] <
      // [1,0] < [2].
      for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        int c = compare(x[i], y[i]);
        if (c != 0) return c;
      }
      return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
  }
}

// Equality follows the ordering, not the kind: Int 1 equals Float 1.0, also inside lists.
bool operator==(const Value& a, const Value& b) { return compare(a, b) == 0; }

}  // namespace datalog
