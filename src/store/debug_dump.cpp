// Building the failed-script dump.
#include "store/debug_dump.h"
#include "base/text.h"

#include <charconv>
#include <optional>

#include <fmt/format.h>

namespace datalog_store {

namespace {

// Builds the text of a failed-script dump from an engine's error message and the script it came
// from. The fail position is parsed out of the message; without one, the dump is just the error
// line. With one, the position is cut to the script's length, then used for a quoted window of
// text and a hex line of the bytes before it. The window's ends step back over UTF-8 continuation
// bytes so that it doesn't open or close inside a character.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t back_to_boundary(std::string_view text, std::size_t at) {
  while (at > 0 && at < text.size() && is_continuation_byte(text[at])) --at;
  return at;
}

// The number after the first "at " and before the next ".", when it is an
// unsigned decimal.
std::optional<std::size_t> fail_position(std::string_view error_text) {
  std::size_t at = error_text.find("at ");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = error_text.substr(at + 3);
  std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view digits = rest.substr(0, dot);
  // from_chars accepts no leading plus sign, so one is taken off first.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::size_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}


}  // namespace

std::pair<std::size_t, std::size_t> fail_window(std::string_view script, std::size_t position) {
  std::size_t start = position > 120 ? position - 120 : 0;
  // For position 200 in a 230-byte script the window is 80 to 230.
  std::size_t end = std::min(position + 60, script.size());
  return {back_to_boundary(script, start), back_to_boundary(script, end)};
}

std::string debug_dump_text(std::string_view error_text, std::string_view script) {
  std::string out = fmt::format("== Datalog error: {}\n", error_text);
  auto position = fail_position(error_text);
  if (!position) return out;
  // A position past the end would make substr throw and the hex loop read outside the script.
  std::size_t p = std::min(*position, script.size());
  auto [start, end] = fail_window(script, p);
  out += fmt::format("== Bytes [{}..{}] raw: {}\n", start, end, base::debug_quoted(script.substr(start, end - start)));
  out += fmt::format("== Hex around fail point (last 16 bytes before {}):\n", p);
  // The test keeps the unsigned subtraction from wrapping: p = 5 prints bytes 0 to 4, p = 40
  // prints 24 to 39.
  for (std::size_t i = p > 16 ? p - 16 : 0; i < p; ++i)
    out += fmt::format("{:02x} ", static_cast<unsigned char>(script[i]));
  out += '\n';
  return out;
}

}  // namespace datalog_store
