// A C project's options header and the switches it sets; see
// options_header.h.
#include "parse/options_header.h"

#include <algorithm>
#include <vector>

#include "parse/comment_blanking.h"
#include "parse/logical_lines.h"

namespace parser {

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_switch_name(std::string_view name) {
  return !name.empty() && !(name.front() >= '0' && name.front() <= '9') &&
         std::ranges::all_of(name, [](char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }) &&
         std::ranges::any_of(name, [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// A directive line's word and, in `rest`, what follows it (`define` and
// ` NAME 1` of `#  define NAME 1`); empty for a line that is no directive.
std::string_view directive(std::string_view line, std::string_view& rest) {
  line = skip_blanks(line);
  if (!line.starts_with('#')) return {};
  line = skip_blanks(line.substr(1));
  std::size_t end = 0;
  while (end < line.size() && is_name_char(line[end])) ++end;
  rest = line.substr(end);
  return line.substr(0, end);
}

// The name a directive's rest starts with, `value` what follows a
// define's name ("" for none; a function-like macro's whole rest).
std::string_view first_name(std::string_view rest, std::string_view* value = nullptr) {
  rest = skip_blanks(rest);
  std::size_t end = 0;
  while (end < rest.size() && is_name_char(rest[end])) ++end;
  if (value) *value = end < rest.size() && rest[end] == '(' ? rest.substr(end) : skip_blanks(rest.substr(end));
  return rest.substr(0, end);
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = logical_line_end(text, at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace

bool may_be_options_header(std::string_view file_name) {
  if (file_name.size() < 8) return false;
  std::string tail(file_name.substr(file_name.size() - 8));
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == "config.h";
}

std::optional<OptionsHeader> read_options_header(std::string_view text) {
  OptionsHeader header;
  // The commented-out switches, on the text as written.
  for (std::string_view line : lines_of(text)) {
    line = skip_blanks(line);
    if (!line.starts_with("//")) continue;
    std::string_view rest;
    if (directive(line.substr(2), rest) != "define") continue;
    if (const std::string_view name = first_name(rest); is_switch_name(name)) header.off.emplace(name);
  }
  if (header.off.size() < kLeastCommentedSwitches) return std::nullopt;
  // The switches defined where every reading of the header defines them:
  // outside every conditional but the include guard (`#ifndef NAME` then
  // `#define NAME`, first of the file's directives).
  const std::string code = blank_comments(text, CommentStyle::CFamily);
  std::unordered_set<std::string> undefined;
  int depth = 0;
  int guard_depth = 0;
  std::size_t directives = 0;
  std::string_view guard;
  for (std::string_view line : lines_of(code)) {
    std::string_view rest;
    const std::string_view word = directive(line, rest);
    if (word.empty()) continue;
    ++directives;
    if (word == "if" || word == "ifdef" || word == "ifndef") {
      if (directives == 1 && word == "ifndef") guard = first_name(rest);
      ++depth;
    } else if (word == "endif") {
      depth = std::max(0, depth - 1);
    } else if (word == "define") {
      std::string_view value;
      const std::string_view name = first_name(rest, &value);
      if (directives == 2 && !guard.empty() && name == guard) {
        guard_depth = 1;
        continue;
      }
      if (depth == guard_depth && is_switch_name(name) && (value.empty() || value == "1")) header.on.emplace(name);
    } else if (word == "undef") {
      undefined.emplace(first_name(rest));
    }
  }
  // (A switch defined and also written commented out, or undefined again,
  // is the header's to say only as defined; one it undefines it does not
  // decide.)
  for (const std::string& name : header.on) header.off.erase(name);
  for (const std::string& name : undefined) {
    header.on.erase(name);
    header.off.erase(name);
  }
  return header;
}

std::unordered_set<std::string> switches_set_in(std::string_view text, const std::unordered_set<std::string>& names) {
  std::unordered_set<std::string> set;
  if (text.find("define") == std::string_view::npos && text.find("undef") == std::string_view::npos) return set;
  const std::string code = blank_comments(text, CommentStyle::CFamily);
  for (std::string_view line : lines_of(code)) {
    std::string_view rest;
    const std::string_view word = directive(line, rest);
    if (word != "define" && word != "undef") continue;
    if (const std::string name(first_name(rest)); names.contains(name)) set.insert(name);
  }
  return set;
}

}  // namespace parser
