// The engine's value type: what a script literal, a parameter, a stored cell
// and a result cell can be, with its text form and total order.
//
// The order (null < bool < numbers < strings by bytes < bytes < lists) is the
// order result rows are returned in; it matches SQLite's own ordering of the
// stored classes, so SQL ORDER BY and C++ sorting agree.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace datalog {

struct Value;

struct Null {
  bool operator==(const Null&) const = default;
};

// Raw bytes (embedding vectors). A wrapper so it is not confused with text.
struct Bytes {
  std::string data;
  bool operator==(const Bytes&) const = default;
};

using List = std::vector<Value>;

struct Value {
  std::variant<Null, bool, std::int64_t, double, std::string, Bytes, List> data;

  Value() = default;
  Value(Null) {}
  Value(bool b) : data(b) {}
  Value(int i) : data(std::int64_t{i}) {}
  Value(std::int64_t i) : data(i) {}
  Value(double d) : data(d) {}
  Value(const char* s) : data(std::string(s)) {}
  Value(std::string s) : data(std::move(s)) {}
  Value(Bytes b) : data(std::move(b)) {}
  Value(List l) : data(std::move(l)) {}

  bool is_null() const { return std::holds_alternative<Null>(data); }
  bool is_bool() const { return std::holds_alternative<bool>(data); }
  bool is_int() const { return std::holds_alternative<std::int64_t>(data); }
  bool is_float() const { return std::holds_alternative<double>(data); }
  bool is_string() const { return std::holds_alternative<std::string>(data); }
  bool is_bytes() const { return std::holds_alternative<Bytes>(data); }
  bool is_list() const { return std::holds_alternative<List>(data); }

  std::int64_t as_int() const { return std::get<std::int64_t>(data); }
  double as_float() const { return std::get<double>(data); }
  const std::string& as_string() const { return std::get<std::string>(data); }
  const Bytes& as_bytes() const { return std::get<Bytes>(data); }
  const List& as_list() const { return std::get<List>(data); }

  // Name of the kind for error texts: "Null", "Bool", "Int", "Float", ...
  const char* kind_name() const;

  // Text form: null, true, 42, 1.5 (floats always show a '.' or exponent),
  // strings in JSON quotes, bytes as "b64:<base64>" in quotes, lists as [a,b].
  std::string to_text() const;
  // The same as JSON (used to bind lists for `in`); bytes become base64 text.
  std::string to_json() const;
};

// Total order described above; Int and Float compare numerically.
int compare(const Value& a, const Value& b);
bool operator==(const Value& a, const Value& b);
inline bool operator<(const Value& a, const Value& b) { return compare(a, b) < 0; }

using Row = std::vector<Value>;

// A cell of a bulk row write that borrows its text from the caller, so
// writing a large graph copies no string on the way to SQLite. The caller
// keeps the text alive for the duration of the write.
struct CellRef {
  enum class Kind : std::uint8_t { Null, Int, Float, Text };
  Kind kind = Kind::Null;
  std::int64_t int_value = 0;
  double float_value = 0;
  std::string_view text;

  static CellRef of_text(std::string_view t) { return {.kind = Kind::Text, .text = t}; }
  static CellRef of_int(std::int64_t i) { return {.kind = Kind::Int, .int_value = i}; }
  static CellRef of_float(double d) { return {.kind = Kind::Float, .float_value = d}; }

  // The kind's name as Value::kind_name gives it.
  const char* kind_name() const;
  // An owning copy.
  Value to_value() const;
};

// Named script parameters ($name -> value).
using Params = std::map<std::string, Value>;

// A script result: column headers and rows.
struct QueryResult {
  std::vector<std::string> headers;
  std::vector<Row> rows;
};

// A float in its shortest round-trip form, with ".0" added when integral.
std::string format_float(double d);

}  // namespace datalog
