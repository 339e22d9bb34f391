// Building JSON text line by line with source marks; see positioned_json.h.
#include "records/positioned_json.h"

#include <charconv>

#include <fmt/format.h>

#include "records/json_writer.h"

namespace records {

void PositionedJson::new_line(SourceMark mark) {
  // The line feed goes before every line but the first, so marks_ holds one mark per built line.
  // This holds only while no token contains a raw line feed; append_escaped turns one inside a
  // string into \n.
  if (!marks_.empty()) text_ += '\n';
  marks_.push_back(mark);
}

void PositionedJson::begin_line(std::string_view token, SourceMark mark, bool opens) {
  new_line(mark);
  // A value after its key belongs to the same entry, whose comma key() has already placed.
  if (after_key_) {
    after_key_ = false;
  } else if (!has_entry_.empty()) {
    if (has_entry_.back()) text_ += ',';
    has_entry_.back() = true;
  }
  text_ += token;
  if (opens) has_entry_.push_back(false);
}

void PositionedJson::end_line(std::string_view token, SourceMark mark) {
  new_line(mark);
  text_ += token;
  if (!has_entry_.empty()) has_entry_.pop_back();
}

void PositionedJson::key(std::string_view name, SourceMark mark) {
  new_line(mark);
  if (!has_entry_.empty()) {
    if (has_entry_.back()) text_ += ',';
    has_entry_.back() = true;
  }
  append_escaped(text_, name);
  text_ += ':';
  after_key_ = true;
}

void PositionedJson::string_value(std::string_view text, SourceMark mark) {
  std::string quoted;
  append_escaped(quoted, text);
  begin_line(quoted, mark, false);
}

base::Error PositionedJson::relocate(const base::Error& error) const {
  const std::string& message = error.message();
  constexpr std::string_view marker = " at line ";
  auto at = message.rfind(marker);
  if (at == std::string::npos || marks_.empty()) return error;
  std::size_t line = 0;
  const char* first = message.data() + at + marker.size();
  auto [end, ec] = std::from_chars(first, message.data() + message.size(), line);
  if (ec != std::errc{} || std::string_view(end, message.data() + message.size()).rfind(" column ", 0) != 0)
    return error;
  if (line == 0) line = 1;
  // A line past the end of the built text falls back to the last mark.
  if (line > marks_.size()) line = marks_.size();
  const SourceMark& mark = marks_[line - 1];
  return base::Error(fmt::format("{} at line {} column {}", message.substr(0, at), mark.line, mark.column),
                     error.causes());
}

}  // namespace records
