// Text values on their way into the store: escaped for a script's
// double-quoted literal (`quote_string`), for the session memory graph's own
// literals (`escape_double_quoted`), cleaned for a row import
// (`text_value`), or bound as a script's list parameter (`bound_texts`).
// Pure functions; safe from any thread.
#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "datalog/value.h"

namespace datalog_store {

// The escaped text of a literal, borrowing the input when nothing had to
// change (the common case: plain ASCII without quotes or backslashes), so
// it must not outlive the text it was made from.
class QuotedText {
 public:
  explicit QuotedText(std::string_view borrowed) : borrowed_(borrowed) {}
  explicit QuotedText(std::string owned) : owned_(std::move(owned)) {}

  std::string_view view() const { return owned_ ? std::string_view(*owned_) : borrowed_; }
  operator std::string_view() const { return view(); }
  bool borrowed() const { return !owned_; }

 private:
  std::string_view borrowed_;
  std::optional<std::string> owned_;
};

// The text between a script literal's double quotes: control characters
// become blanks, a backslash becomes two and a double quote becomes \u0022,
// so no backslash-quote pair ever reaches a script.
QuotedText quote_string(std::string_view text);

// quote_string for free text whose lines matter (a note an agent saves,
// which may hold code): line feeds, carriage returns and tabs are written
// as the script's escapes \n, \r and \t and read back as they were; other
// control characters still become blanks.
QuotedText quote_text_keeping_lines(std::string_view text);

// Backslashes doubled and double quotes preceded by a backslash.
std::string escape_double_quoted(std::string_view text);

// A stored string value for a row import: every character below U+0020
// becomes one blank; nothing else changes and nothing is escaped.
std::string text_value(std::string_view text);

// Texts bound as one list parameter of a script (`is_in(id, $ids)`), as
// they are. The row import stores ids, kinds and file paths unchanged, so a
// quoted literal of such a text, whose control characters become blanks,
// never matched one that holds them (a file named with a tab kept its old
// nodes through every write); a parameter also keeps the script's text the
// same whatever the values, and a list of thousands of ids is not written
// out and lexed again.
template <typename Texts>
datalog::Value bound_texts(const Texts& texts) {
  datalog::List list;
  list.reserve(std::size(texts));
  for (std::string_view text : texts) list.emplace_back(std::string(text));
  return datalog::Value(std::move(list));
}

}  // namespace datalog_store

template <>
struct fmt::formatter<datalog_store::QuotedText> : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(const datalog_store::QuotedText& text, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(text.view(), ctx);
  }
};
