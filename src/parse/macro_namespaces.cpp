// See macro_namespaces.h.
#include "parse/macro_namespaces.h"

#include <algorithm>

namespace parser {
namespace {

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// The names `namespace` opens in one macro body.
void read_body(std::string_view body, std::vector<std::string>& out) {
  for (std::size_t at = body.find("namespace"); at != std::string_view::npos; at = body.find("namespace", at + 1)) {
    // The word inside a longer one, as in `my_namespace`, is no keyword. The search then resumes
    // one byte on, so a real `namespace` later in the body is still found.
    if (at > 0 && is_word_byte(body[at - 1])) continue;
    std::string_view rest = body.substr(at + 9);
    if (!rest.empty() && is_word_byte(rest.front())) continue;
    // An unnamed `namespace {` leaves `{` in front here, so the loop below adds nothing.
    rest = skip_blanks(rest);
    // `namespace a::b {`: each part is a namespace of its own.
    while (!rest.empty() && is_word_byte(rest.front())) {
      std::size_t length = 0;
      while (length < rest.size() && is_word_byte(rest[length])) ++length;
      std::string name(rest.substr(0, length));
      // `out` is shared by all the macros of the source, so a name that two of them open is kept
      // once, at its first place.
      if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
      rest = skip_blanks(rest.substr(length));
      if (!rest.starts_with("::")) break;
      rest = skip_blanks(rest.substr(2));
    }
  }
}

}  // namespace

std::vector<std::string> macro_namespaces(std::string_view source) {
  std::vector<std::string> out;
  // (A file without the word costs one search.)
  if (source.find("namespace") == std::string_view::npos) return out;
  while (!source.empty()) {
    std::size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    // Stepping past the line before any test lets each `continue` below move on, and a last line
    // without a break empties `source` and ends the loop.
    source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
    std::string_view text = skip_blanks(line);
    if (!text.starts_with('#')) continue;
    text = skip_blanks(text.substr(1));
    // The size test must come before `text[6]` is read, for a line ending right after `define`.
    if (!text.starts_with("define") || text.size() == 6 || is_word_byte(text[6])) continue;
    std::string body(text.substr(6));
    // A body continued over several lines with a final backslash.
    while (!body.empty() && (body.back() == '\\' || body.back() == '\r')) {
      // With CRLF line ends the `\r` stands after the backslash, so it goes first to bring the
      // backslash to the end.
      if (body.back() == '\r') {
        body.pop_back();
        continue;
      }
      body.pop_back();
      if (source.empty()) break;
      end = source.find('\n');
      // The space keeps words apart at the join: `namespace\` followed by `pugi` reads as
      // `namespace pugi`, not as one word.
      body += ' ';
      body += source.substr(0, end);
      source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
    }
    read_body(body, out);
  }
  return out;
}

}  // namespace parser
