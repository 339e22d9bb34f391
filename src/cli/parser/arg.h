// Declaration of one command-line argument: a flag, an option that takes a
// value, or a positional value. Declarations are plain data built with the
// chainable setters below and read by the parser and the help renderer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// What a value must be to be accepted.
enum class ValueType {
  Text,   // valid UTF-8, empty allowed
  Path,   // any bytes, empty rejected
  U8,
  U16,
  U32,
  U64,
  Usize,  // machine word
  I32,
  I64,
  F32,
  F64,
};

enum class ArgKind { Flag, Option, Positional };

// A check of the program's own on a value that already passed its type
// check: returns why the value is refused, or nothing to accept it.
// A check of the program's own, run on a value that passed the type check:
// the reason for refusing it, or nothing to accept it.
using ValueCheck = std::function<std::optional<std::string>(std::string_view value)>;

struct Arg {
  std::string id;  // argument id: the field name ("flush_interval_ms")
  ArgKind kind = ArgKind::Option;
  char short_name = 0;
  std::string long_name;
  std::vector<std::string> visible_long_aliases;
  std::vector<std::string> hidden_long_aliases;
  std::vector<char> hidden_short_aliases;
  ValueType type = ValueType::Text;
  std::string value_name;  // shown as <VALUE_NAME>; defaults to the id in capitals
  std::optional<std::string> default_value;
  std::string help;
  std::string long_help;  // shown by --help instead of `help` when set
  bool required = false;
  bool hidden = false;
  // An option that may be given any number of times, each adding a value.
  bool repeatable = false;
  // A positional that takes every remaining value (one or more).
  bool multiple = false;
  // With `multiple`: once it has a value, every later word belongs to it.
  bool trailing = false;
  // Values that begin with "-" are taken as values rather than options.
  bool allow_hyphen_values = false;
  // When non-empty, the only accepted values.
  std::vector<std::string> possible_values;
  // Inclusive bounds for integer types narrower than their storage.
  std::optional<std::int64_t> min_value;
  std::optional<std::int64_t> max_value;
  std::vector<std::string> conflicts_with;  // argument ids
  std::vector<std::string> requires_args;    // argument ids
  ValueCheck value_check;

  static Arg flag(std::string id) { return make(std::move(id), ArgKind::Flag); }
  static Arg option(std::string id) { return make(std::move(id), ArgKind::Option); }
  static Arg positional(std::string id) { return make(std::move(id), ArgKind::Positional); }

  // Long name from the id ("graph_name" -> "graph-name").
  Arg& long_from_id();
  Arg& long_(std::string name) { long_name = std::move(name); return *this; }
  Arg& short_(char c) { short_name = c; return *this; }
  Arg& alias(std::string name) { visible_long_aliases.push_back(std::move(name)); return *this; }
  Arg& hidden_alias(std::string name) { hidden_long_aliases.push_back(std::move(name)); return *this; }
  Arg& hidden_short_alias(char c) { hidden_short_aliases.push_back(c); return *this; }
  Arg& type_(ValueType t) { type = t; return *this; }
  Arg& value_name_(std::string name) { value_name = std::move(name); return *this; }
  Arg& default_(std::string value) { default_value = std::move(value); return *this; }
  Arg& help_(std::string text) { help = std::move(text); return *this; }
  Arg& long_help_(std::string text) { long_help = std::move(text); return *this; }
  Arg& required_() { required = true; return *this; }
  Arg& hidden_() { hidden = true; return *this; }
  Arg& repeatable_() { repeatable = true; return *this; }
  Arg& multiple_() { multiple = true; return *this; }
  Arg& trailing_() { multiple = true; trailing = true; allow_hyphen_values = true; return *this; }
  Arg& allow_hyphen_values_() { allow_hyphen_values = true; return *this; }
  Arg& possible_values_(std::vector<std::string> values) { possible_values = std::move(values); return *this; }
  Arg& range(std::int64_t lo, std::int64_t hi) { min_value = lo; max_value = hi; return *this; }
  Arg& conflicts_with_(std::string id) { conflicts_with.push_back(std::move(id)); return *this; }
  Arg& requires_(std::string id) { requires_args.push_back(std::move(id)); return *this; }
  Arg& value_check_(ValueCheck check) {
    value_check = std::move(check);
    return *this;
  }

  bool takes_value() const { return kind != ArgKind::Flag; }
  // "--name <VALUE>", "-n, --name <VALUE>", "<PATH>" as shown in messages.
  std::string display_name() const;
  std::string shown_value_name() const;

 private:
  static Arg make(std::string id, ArgKind kind) {
    Arg arg;
    arg.id = std::move(id);
    arg.kind = kind;
    return arg;
  }
};

}  // namespace cli
