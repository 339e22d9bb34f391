// A JSON reader that reports problems the way the program's record readers
// promise: fixed error texts followed by " at line L column C", a limit of
// 127 open arrays and objects, duplicate-key detection on request.
//
// Record readers pull tokens from it directly (so that a wrong type is
// reported where it stands); dynamic values are read into nlohmann::json.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace records {

enum class TokenKind { Object, Array, String, Number, True, False, Null, End, Invalid };

// A JSON number as written: unsigned, negative integer, or floating point.
using Number = std::variant<std::uint64_t, std::int64_t, double>;

class JsonReader {
 public:
  // `with_positions` false: errors carry no position (reading a value that
  // was parsed before).
  explicit JsonReader(std::string_view text, bool with_positions = true);

  // Readers of documents that have no array form of records (YAML and
  // TOML files) turn it off; a record given as an array is then a type
  // error like any other value of the wrong kind.
  void set_array_form_allowed(bool allowed) { array_form_allowed_ = allowed; }
  bool array_form_allowed() const { return array_form_allowed_; }

  TokenKind peek();  // skips white space first
  base::Error error(std::string message) const;  // message + position
  base::Error error_here(std::string message);   // after skipping white space
  // False when reading a value that was parsed before: some errors are
  // worded differently there, as well as carrying no position.
  bool with_positions() const { return with_positions_; }

  // Each consumes one value of its kind or fails with the reader's texts.
  base::Result<std::string> read_string();
  base::Result<Number> read_number();
  base::Result<bool> read_bool();
  base::Status read_null();

  // Containers: enter, then `next_*` until it reports the end.
  base::Status begin_object();  // counts toward the nesting limit
  // The next key, or nothing at "}". Handles commas and the colon.
  base::Result<std::optional<std::string>> next_key();
  base::Status begin_array();
  // True when another element follows; false at "]".
  base::Result<bool> next_element();
  void end_container();  // after next_key/next_element reported the end
  // Closes an object that holds one key only (the tag of a variant written
  // as {"Tag": value}): any further key fails with "expected value".
  base::Status end_single_key_object();

  // Skips one well-formed value; the nesting limit applies to it as well.
  base::Status skip_value();
  // Skips one value like `skip_value` and gives its text exactly as written
  // (a view into the reader's text), for values that must travel unchanged:
  // a number too long for any numeric type, say.
  base::Result<std::string_view> read_raw_value();
  // Reads one value into a dynamic JSON value; with `reject_duplicates`
  // a key repeated in one object fails with "duplicate field `<key>`".
  base::Result<nlohmann::json> read_value(bool reject_duplicates = false);

  // After the record: only white space may follow.
  base::Status expect_end();

  // How a record's array form with more elements than fields fails:
  // "trailing characters" (the default), or, for readers of a value parsed
  // earlier that count the elements, "invalid length <len>, expected fewer
  // elements in array".
  void set_overlong_array_as_length(bool on) { overlong_array_as_length_ = on; }
  bool overlong_array_as_length() const { return overlong_array_as_length_; }

  // The text of a value that failed a type check: `string "x"`,
  // `integer `5``, `floating point `1.5``, `boolean `true``, `null`,
  // `sequence`, `map`. Consumes the value.
  base::Result<std::string> describe_and_skip();

  // Where the value being read lies below the outermost one, for callers
  // that must name it in their errors ("engrams[0].synapses[1].salience").
  // Off by default; the record and list readers mark each step while they
  // read below it (see PathStep), and every error made remembers the path.
  void track_paths(bool on) { tracking_paths_ = on; }
  bool tracking_paths() const { return tracking_paths_; }
  void push_path_key(std::string_view key);
  void push_path_index(size_t index);
  void pop_path();
  // The path at the moment the latest error was made: keys joined with
  // ".", positions as "[i]" after what they index; empty at the top.
  const std::string& error_path() const { return error_path_; }

 private:
  void skip_whitespace();
  base::Result<std::string> parse_string_body();
  base::Status parse_hex4(std::uint32_t& out);
  base::Result<nlohmann::json> read_value_at(bool reject_duplicates);
  void advance();

  std::string_view text_;
  size_t pos_ = 0;
  size_t line_ = 1;
  size_t column_ = 0;  // column of the last consumed character
  bool with_positions_;
  bool overlong_array_as_length_ = false;
  bool array_form_allowed_ = true;
  int depth_ = 0;
  // Per open container: whether the first entry was read (comma handling).
  std::vector<bool> first_entry_;
  bool tracking_paths_ = false;
  std::vector<std::string> path_;  // ".key" or "[i]" per step
  mutable std::string error_path_;
};

// Marks one step of the reader's path while a nested value is read; does
// nothing unless the reader tracks paths.
class PathStep {
 public:
  PathStep(JsonReader& reader, std::string_view key) : reader_(reader), active_(reader.tracking_paths()) {
    if (active_) reader_.push_path_key(key);
  }
  PathStep(JsonReader& reader, size_t index) : reader_(reader), active_(reader.tracking_paths()) {
    if (active_) reader_.push_path_index(index);
  }
  ~PathStep() {
    if (active_) reader_.pop_path();
  }
  PathStep(const PathStep&) = delete;
  PathStep& operator=(const PathStep&) = delete;

 private:
  JsonReader& reader_;
  bool active_;
};

// The serde-style description of a JSON value's type, as in error texts.
std::string describe_value(const nlohmann::json& value);

}  // namespace records
