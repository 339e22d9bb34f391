/*
 * Turns one JSON value into lines of indented text. LineWriter walks the value recursively and
 * collects finished lines in lines_, which text() joins at the end; the free functions before it
 * keep no state and either format a scalar or key, or decide whether a group of objects can share
 * one table. Each container is tested for its compact layouts first and falls back to nested lines
 * or list items. A table's header and rows are both driven by the same Field tree, so the tree
 * must have been built from the very rows that are then written.
 */
#include "mcp/toon_encoder.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace mcp {
namespace {

using Json = nlohmann::ordered_json;
using Entry = std::pair<const std::string*, const Json*>;

// Tested only for a string that is the whole value: written bare, its mark would be the first
// bytes of the output. Deeper strings always have a key, header or dash before them.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// True for a key that the host treats as an array index (canonical decimal,
// below 2^32 - 1); such keys are listed first, in numeric order.
std::optional<std::uint32_t> array_index_key(const std::string& key) {
  // Ten digits are enough for every index below the limit and keep the 64-bit sum from
  // overflowing. "0" passes, while "01" is refused as not canonical.
  if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // The limit itself is no index: "4294967294" is the largest key accepted.
  if (value >= 4294967295ULL) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// The order in which members are written: {"b":1,"10":2,"a":3,"2":4} gives 2, 10, b, a. The result
// holds pointers into the object, so the object must outlive it and stay unchanged.
std::vector<Entry> entries(const Json& object) {
  std::vector<std::pair<std::uint32_t, Entry>> indexed;
  std::vector<Entry> named;
  for (auto it = object.begin(); it != object.end(); ++it) {
    Entry entry{&it.key(), &it.value()};
    if (auto index = array_index_key(it.key())) indexed.emplace_back(*index, entry);
    else named.push_back(entry);
  }
  // No tie can arise here: with leading zeros refused, two different keys never give the same
  // number.
  std::sort(indexed.begin(), indexed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Entry> ordered;
  ordered.reserve(indexed.size() + named.size());
  for (auto& [index, entry] : indexed) ordered.push_back(entry);
  ordered.insert(ordered.end(), named.begin(), named.end());
  return ordered;
}

// Null when the key is absent. Only tabular_fields tests for that; later lookups rely on its test.
const Json* member(const Json& object, const std::string& key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

bool is_primitive(const Json& value) { return value.is_null() || value.is_string() || value.is_number() || value.is_boolean(); }
bool is_non_empty_object(const Json& value) { return value.is_object() && !value.empty(); }

// True for an empty array, so callers must deal with emptiness themselves where it matters. The
// test is a plain function pointer, which a lambda can serve as only without captures.
bool all_of(const Json& array, bool (*test)(const Json&)) {
  for (const auto& item : array)
    if (!test(item)) return false;
  return true;
}
bool is_array_of_primitives(const Json& array) { return all_of(array, is_primitive); }
bool is_array_of_arrays(const Json& array) {
  return all_of(array, [](const Json& item) { return item.is_array(); });
}
bool is_array_of_objects(const Json& array) {
  return all_of(array, [](const Json& item) { return item.is_object(); });
}

// ---- numbers -------------------------------------------------------------

// The host's Number-to-String: shortest round-trip digits, plain notation
// for decimal exponents from -6 to 20, exponent notation outside.
std::string format_double(double value) {
  // Leaves early because the parsing below needs an exponent in the text. Negative zero comes out
  // as "0", without its sign.
  if (value == 0 || !std::isfinite(value)) return "0";
  char buffer[64];
  // With no precision given, to_chars writes the fewest digits that read back to the same double:
  // 1234.5 gives "1.2345e+03".
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  std::string sign;
  if (text.front() == '-') {
    sign = "-";
    text.remove_prefix(1);
  }
  size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits.push_back(c);
  // stoi takes the sign and leading zeros as they come: "+03" is 3, "-07" is -7.
  int exponent = std::stoi(std::string(text.substr(e + 1)));
  const int k = static_cast<int>(digits.size());
  // For 1234.5 the digits are 12345, so k is 5, the exponent is 3 and n is 4: the point belongs
  // after the fourth digit.
  const int n = exponent + 1;  // value = 0.digits × 10^n
  std::string out = sign;
  // Whole numbers, padded with zeros: 1e20 has k = 1 and n = 21, so twenty zeros follow the 1.
  // 1e21 has n = 22 and falls through to the exponent form.
  if (k <= n && n <= 21) {
    out += digits + std::string(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    // 0.000001 has exponent -6, so n is -5 and five zeros go before the digit. 1e-7 has n = -6 and
    // is left to the last branch.
    out += "0." + std::string(static_cast<size_t>(-n), '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += fmt::format("e{}{}", n - 1 >= 0 ? "+" : "-", std::abs(n - 1));
  }
  return out;
}

std::string format_number(const Json& value) {
  // Must come before the signed test, which is also true for unsigned values: one above 2^63 - 1
  // read as int64 would come out negative.
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  return format_double(value.get<double>());
}

// ---- strings and keys ----------------------------------------------------

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// [+-]?\d+(\.\d+)?(e[+-]?\d+)?, case-insensitive.
bool is_numeric_like(std::string_view text) {
  size_t i = 0;
  // Moves i past a run of digits and tells whether there was at least one, which is why "1." and
  // "1e" are refused.
  auto digits = [&] {
    size_t from = i;
    while (i < text.size() && is_ascii_digit(text[i])) ++i;
    return i > from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (!digits()) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  // Everything must have been consumed: "1.2.3" stops at its second dot and so does not count as a
  // number.
  return i == text.size();
}

// The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be negative there
// and pass for control characters.
bool has_control_character(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

// Decides whether a string can stand without quotes and still be told from other values and from
// the notation itself. The string "true" or "42" needs quotes or it would look like a boolean or
// number; a comma or colon would look like a separator. Inner spaces are fine: a b stays bare.
bool is_safe_unquoted(std::string_view text) {
  if (text.empty()) return false;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  if (blank(text.front()) || blank(text.back())) return false;
  if (text == "true" || text == "false" || text == "null" || is_numeric_like(text)) return false;
  if (text.find_first_of(":\"\\[]{},") != std::string_view::npos) return false;
  if (has_control_character(text)) return false;
  // A leading dash would look like the start of a list item.
  if (text.front() == '-' || text.front() == '#') return false;
  return true;
}

std::string escape_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        else out.push_back(c);
    }
  }
  return out;
}

std::string quote(std::string_view text) { return "\"" + escape_string(text) + "\""; }

std::string encode_string(std::string_view text) { return is_safe_unquoted(text) ? std::string(text) : quote(text); }

// Letters or underscore first, then letters, digits, underscores or dots.
bool is_valid_unquoted_key(std::string_view key) {
  if (key.empty()) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(key.front())) return false;
  for (char c : key.substr(1))
    if (!letter(c) && !is_ascii_digit(c) && c != '.') return false;
  return true;
}

// Stricter than the rule for string values: index keys such as "0" and keys with a hyphen or space
// are quoted.
std::string encode_key(std::string_view key) { return is_valid_unquoted_key(key) ? std::string(key) : quote(key); }

// Takes primitives only: whatever passes the first three tests is read as a string, and get_ref
// throws for another type. An empty string gives a pair of quotes, so the result is never empty.
std::string encode_primitive(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number()) return format_number(value);
  return encode_string(value.get_ref<const std::string&>());
}

// ---- tabular layouts -----------------------------------------------------

struct Field {
  std::string name;
  // A nested column always has at least one child, because classify_column admits only non-empty
  // objects; an empty list can therefore safely mean a leaf.
  std::vector<Field> children;  // empty for a leaf column
};

// Declared ahead because it and classify_column call each other, one level of nesting per round.
std::optional<std::vector<Field>> tabular_fields(const std::vector<const Json*>& rows);

// A column of primitives is a leaf; a column of non-empty uniform objects
// nests; anything else makes the rows non-tabular.
std::optional<Field> classify_column(const std::string& name, const std::vector<const Json*>& values) {
  bool primitives = true;
  for (const Json* value : values) primitives = primitives && is_primitive(*value);
  // The types may differ within a leaf column: 1, "a" and null together still pass.
  if (primitives) return Field{name, {}};
  // A single null, array or empty object among the objects rejects the whole table, not just this
  // column.
  for (const Json* value : values)
    if (!is_non_empty_object(*value)) return std::nullopt;
  auto children = tabular_fields(values);
  if (!children) return std::nullopt;
  return Field{name, std::move(*children)};
}

// Gives the columns shared by all rows, in the order of the first row, or none when the rows
// differ. Every row must be an object; callers check that first.
std::optional<std::vector<Field>> tabular_fields(const std::vector<const Json*>& rows) {
  if (rows.empty()) return std::nullopt;
  auto first_keys = entries(*rows.front());
  if (first_keys.empty()) return std::nullopt;
  for (const Json* row : rows) {
    // Equal size plus every key of the first row present means equal key sets. Order is free:
    // {"a":1,"b":2} and {"b":3,"a":4} fit one table.
    if (row->size() != first_keys.size()) return std::nullopt;
    for (const auto& [key, value] : first_keys)
      if (!member(*row, *key)) return std::nullopt;
  }
  std::vector<Field> fields;
  for (const auto& [key, value] : first_keys) {
    std::vector<const Json*> column;
    for (const Json* row : rows) column.push_back(member(*row, *key));
    auto field = classify_column(*key, column);
    if (!field) return std::nullopt;
    fields.push_back(std::move(*field));
  }
  return fields;
}

std::optional<std::vector<Field>> array_tabular_fields(const Json& array) {
  std::vector<const Json*> rows;
  for (const auto& item : array) rows.push_back(&item);
  return tabular_fields(rows);
}

// An object of two or more non-empty uniform objects becomes a keyed table.
std::optional<std::vector<Field>> keyed_tabular_fields(const Json& object) {
  // {"x":{"a":1},"y":{"a":2}} becomes the header [2:]{a}: with the rows x: 1 and y: 2. A single
  // entry is left to plain nesting.
  if (object.size() < 2) return std::nullopt;
  std::vector<const Json*> rows;
  for (const auto& [key, value] : entries(object)) {
    if (!is_non_empty_object(*value)) return std::nullopt;
    rows.push_back(value);
  }
  return tabular_fields(rows);
}

// Looks values up by name, not position, so a row whose keys stand in another order still lines up
// with the header. The lookups cannot fail for rows the fields were built from.
void collect_leaves(const Json& row, const std::vector<Field>& fields, std::vector<const Json*>& leaves) {
  for (const auto& field : fields) {
    const Json* value = member(row, field.name);
    if (!field.children.empty()) collect_leaves(*value, field.children, leaves);
    else leaves.push_back(value);
  }
}

std::string join_leaves(const Json& row, const std::vector<Field>& fields) {
  std::vector<const Json*> leaves;
  collect_leaves(row, fields, leaves);
  std::string out;
  for (size_t i = 0; i < leaves.size(); ++i) {
    if (i > 0) out += ',';
    out += encode_primitive(*leaves[i]);
  }
  return out;
}

// Visits the fields in the same depth-first order as collect_leaves. Rows like
// {"id":1,"pos":{"x":2,"y":3}} get id,pos{x,y} here and 1,2,3 as their line.
std::string field_segment(const std::vector<Field>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += encode_key(fields[i].name);
    if (!fields[i].children.empty()) out += "{" + field_segment(fields[i].children) + "}";
  }
  return out;
}

// A null key is for the root and for items without a name. With key tags and length 3 it gives
// tags[3]: and nothing after the colon.
std::string header(size_t length, const std::string* key, const std::vector<Field>* fields = nullptr,
                   bool keyed = false) {
  std::string out = key ? encode_key(*key) : std::string();
  out += fmt::format("[{}{}]", length, keyed ? ":" : "");
  if (fields) out += "{" + field_segment(*fields) + "}";
  out += ":";
  return out;
}

// The array must hold primitives only. An empty one gives [0]: without a trailing space, which is
// how empty arrays inside arrays appear; empty members are written as [] by the callers.
std::string inline_array(const Json& array, const std::string* key) {
  std::string out = header(array.size(), key);
  if (array.empty()) return out;
  out += ' ';
  bool first = true;
  for (const auto& item : array) {
    if (!first) out += ',';
    first = false;
    out += encode_primitive(item);
  }
  return out;
}

// ---- line writer ---------------------------------------------------------

class LineWriter {
 public:
  // Puts no newline after the last line. An empty root object adds no lines and so gives an empty
  // text.
  std::string text() const {
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (i > 0) out += '\n';
      out += lines_[i];
    }
    return out;
  }

  void value(const Json& value) {
    if (is_primitive(value)) {
      bool bom = value.is_string() && value.get_ref<const std::string&>().starts_with(kByteOrderMark);
      std::string encoded = bom ? quote(value.get_ref<const std::string&>()) : encode_primitive(value);
      if (!encoded.empty()) lines_.push_back(std::move(encoded));
    } else if (value.is_array()) {
      array(nullptr, value, 0);
    } else if (auto keyed = keyed_tabular_fields(value)) {
      keyed_object(nullptr, value, *keyed, 0);
    } else {
      object(value, 0);
    }
  }

 private:
  void line(int depth, std::string content) {
    lines_.push_back(std::string(static_cast<size_t>(2 * depth), ' ') + content);
  }
  void item(int depth, const std::string& content) { line(depth, "- " + content); }

  void object(const Json& value, int depth) {
    for (const auto& [key, member_value] : entries(value)) key_value(*key, *member_value, depth);
  }
  // Starts at an index so that object_item can skip the member it has already put on the dash
  // line.
  void entries_as_object(const std::vector<Entry>& list, size_t from, int depth) {
    for (size_t i = from; i < list.size(); ++i) key_value(*list[i].first, *list[i].second, depth);
  }

  void key_value(const std::string& key, const Json& value, int depth) {
    if (is_primitive(value)) {
      line(depth, encode_key(key) + ": " + encode_primitive(value));
    } else if (value.is_array()) {
      array(&key, value, depth);
    } else if (auto keyed = keyed_tabular_fields(value)) {
      keyed_object(&key, value, *keyed, depth);
    } else {
      // An empty object is the bare key and colon, unlike an empty array, which shows its
      // brackets.
      line(depth, encode_key(key) + ":");
      if (!value.empty()) object(value, depth + 1);
    }
  }

  void keyed_object(const std::string* key, const Json& value, const std::vector<Field>& fields, int depth) {
    line(depth, header(value.size(), key, &fields, true));
    keyed_rows(value, fields, depth + 1);
  }
  // Kept apart from its header because object_item puts the header on a dash line and the rows two
  // levels deeper.
  void keyed_rows(const Json& value, const std::vector<Field>& fields, int depth) {
    for (const auto& [key, row] : entries(value)) line(depth, encode_key(*key) + ": " + join_leaves(*row, fields));
  }
  void table_rows(const Json& rows, const std::vector<Field>& fields, int depth) {
    for (const auto& row : rows) line(depth, join_leaves(row, fields));
  }

  void array(const std::string* key, const Json& value, int depth) {
    // Has to come first, since the type tests below are all true for an empty array.
    if (value.empty()) {
      line(depth, key ? encode_key(*key) + ": []" : "[]");
      return;
    }
    if (is_array_of_primitives(value)) {
      line(depth, inline_array(value, key));
      return;
    }
    if (is_array_of_arrays(value) && all_of(value, [](const Json& inner) { return is_array_of_primitives(inner); })) {
      line(depth, header(value.size(), key));
      for (const auto& inner : value) item(depth + 1, inline_array(inner, nullptr));
      return;
    }
    if (is_array_of_objects(value)) {
      if (auto fields = array_tabular_fields(value)) {
        line(depth, header(value.size(), key, &*fields));
        table_rows(value, *fields, depth + 1);
        return;
      }
    }
    // Mixed or uneven elements end here: [{"a":1},{"b":2}] gives [2]: and then the items - a: 1
    // and - b: 2.
    line(depth, header(value.size(), key));
    for (const auto& element : value) list_item(element, depth + 1);
  }

  void list_item(const Json& value, int depth) {
    if (is_primitive(value)) {
      item(depth, encode_primitive(value));
    } else if (value.is_array()) {
      if (is_array_of_primitives(value)) {
        item(depth, inline_array(value, nullptr));
      } else {
        // Tables are not tried for an array directly inside a list: [[{"a":1},{"a":2}]] gives -
        // [2]: with two list items beneath it.
        item(depth, header(value.size(), nullptr));
        for (const auto& element : value) list_item(element, depth + 1);
      }
    } else {
      object_item(value, depth);
    }
  }

  // An object as a list item: its first member shares the "- " line, the
  // rest follow one level deeper.
  void object_item(const Json& value, int depth) {
    if (value.empty()) {
      line(depth, "-");
      return;
    }
    auto list = entries(value);
    const std::string& first_key = *list.front().first;
    const Json& first = *list.front().second;
    // An empty array passes this test too, but it yields no fields and goes on to the [] case
    // below.
    if (first.is_array() && is_array_of_objects(first)) {
      if (auto fields = array_tabular_fields(first)) {
        item(depth, header(first.size(), &first_key, &*fields));
        // The dash takes up one level, so the first key counts as standing at depth + 1: its rows
        // go to depth + 2 and its sibling members to depth + 1. At depth 1 that is six and four
        // spaces.
        table_rows(first, *fields, depth + 2);
        entries_as_object(list, 1, depth + 1);
        return;
      }
    }
    if (first.is_object()) {
      if (auto keyed = keyed_tabular_fields(first)) {
        item(depth, header(first.size(), &first_key, &*keyed, true));
        keyed_rows(first, *keyed, depth + 2);
        entries_as_object(list, 1, depth + 1);
        return;
      }
    }
    const std::string key = encode_key(first_key);
    if (is_primitive(first)) {
      item(depth, key + ": " + encode_primitive(first));
    } else if (first.is_array()) {
      if (first.empty()) {
        item(depth, key + ": []");
      } else if (is_array_of_primitives(first)) {
        item(depth, key + inline_array(first, nullptr));
      } else {
        item(depth, key + header(first.size(), nullptr));
        for (const auto& element : first) list_item(element, depth + 2);
      }
    } else {
      item(depth, key + ":");
      if (!first.empty()) object(first, depth + 2);
    }
    entries_as_object(list, 1, depth + 1);
  }

  // Finished lines with their indentation. None contains a newline, because strings and keys that
  // hold one are quoted and escaped.
  std::vector<std::string> lines_;
};

}  // namespace

std::string toon_encode(const nlohmann::ordered_json& value) {
  LineWriter writer;
  writer.value(value);
  return writer.text();
}

}  // namespace mcp
