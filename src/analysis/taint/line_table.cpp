// Numbered lines of a text; see line_table.h.
#include "analysis/taint/line_table.h"

#include "analysis/taint/request_handler_scope.h"
#include "analysis/taint/taint_patterns.h"
#include "base/text.h"

namespace taint {

LineTable::LineTable(std::string_view text) {
  if (!base::is_valid_utf8(text)) {
    lossy_copy_ = base::lossy_utf8(text);
    text = lossy_copy_;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines_.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines_.push_back(line);
    start = end + 1;
  }
}

bool LineTable::may_hold_sink(std::uint64_t number) const {
  if (number == 0 || number > lines_.size()) return false;
  if (sink_answers_.empty()) sink_answers_.assign(lines_.size(), 0);
  std::uint8_t& answer = sink_answers_[number - 1];
  if (answer == 0) {
    answer = any_sink_may_match(lines_[number - 1]) ? 2 : 1;
  }
  return answer == 2;
}

bool LineTable::calls_source(std::uint64_t number) const {
  if (number == 0 || number > lines_.size()) return false;
  if (source_answers_.empty()) source_answers_.assign(lines_.size(), 0);
  std::uint8_t& answer = source_answers_[number - 1];
  if (answer == 0) answer = is_source_call_line(lines_[number - 1]) ? 2 : 1;
  return answer == 2;
}

bool LineTable::in_request_handler(std::uint64_t number) const {
  if (number == 0 || number > lines_.size()) return false;
  if (!handler_lines_) handler_lines_ = request_handler_lines(lines_);
  return (*handler_lines_)[number - 1];
}

std::string_view LineTable::stored_container(std::uint64_t number) const {
  if (number == 0 || number > lines_.size()) return {};
  if (containers_.empty()) containers_.resize(lines_.size());
  std::optional<std::string_view>& answer = containers_[number - 1];
  if (!answer) answer = taint::stored_container(lines_[number - 1]);
  return *answer;
}

std::string_view LineTable::line(std::uint64_t number) const {
  if (number == 0 || number > lines_.size()) return {};
  return lines_[number - 1];
}

}  // namespace taint
