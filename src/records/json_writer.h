// Writes JSON text in the program's two layouts: compact (no white space)
// and pretty (two-space indentation, "key": value, one entry per line, no
// final line feed). Strings are escaped minimally; non-ASCII text is kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace records {

class JsonWriter {
 public:
  explicit JsonWriter(bool pretty) : pretty_(pretty) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);  // inside an object, before its value

  void string_value(std::string_view text);
  void bool_value(bool value);
  void null_value();
  void unsigned_value(std::uint64_t value);
  void signed_value(std::int64_t value);
  void f64_value(double value);
  void f32_value(float value);
  // A dynamic value: objects come out in ascending byte order of their keys.
  void dynamic_value(const nlohmann::json& value);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void newline_and_indent();

  bool pretty_;
  std::string out_;
  // Per open container: number of entries written so far.
  std::vector<size_t> counts_;
  bool after_key_ = false;
};

void append_escaped(std::string& out, std::string_view text);

// A dynamic value as compact or pretty text with the program's rules.
std::string write_dynamic(const nlohmann::json& value, bool pretty);

}  // namespace records
