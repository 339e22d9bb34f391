// Macros a C file defines whatever the build; see header_macros.h.
#include "parse/header_macros.h"

#include <algorithm>
#include <charconv>

#include "parse/comment_blanking.h"
#include "parse/logical_lines.h"

namespace parser {

namespace {

constexpr std::string_view kMacros = "#define ";
constexpr std::string_view kAlternatives = "#else ";
constexpr std::string_view kNarrow = "#word32 ";

// The names of the part of `text` that `tag` opens (parts are split by
// ';', names by ' ').
std::vector<std::string_view> names_tagged(std::string_view text, std::string_view tag) {
  std::vector<std::string_view> names;
  if (!text.starts_with(kMacros) && !text.starts_with(kAlternatives) && !text.starts_with(kNarrow)) return names;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    std::string_view part = text.substr(0, end);
    if (part.starts_with(tag)) {
      part.remove_prefix(tag.size());
      while (!part.empty()) {
        const std::size_t space = part.find(' ');
        if (std::string_view name = part.substr(0, space); !name.empty()) names.push_back(name);
        if (space == std::string_view::npos) break;
        part.remove_prefix(space + 1);
      }
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return names;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool has_lower_case(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string without_blanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\\') out += c;
  return out;
}

// One directive: its keyword, the name after it and what follows the name.
struct Directive {
  std::string_view keyword, name, rest;
};

Directive read_directive(std::string_view line) {
  Directive d;
  std::size_t at = line.find('#') + 1;
  auto blanks = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  };
  auto word = [&] {
    const std::size_t from = at;
    while (at < line.size() && is_name_char(line[at])) ++at;
    return line.substr(from, at - from);
  };
  blanks();
  d.keyword = word();
  blanks();
  d.name = word();
  d.rest = line.substr(at);
  return d;
}

}  // namespace

std::vector<std::string> unconditional_macro_names(std::string_view source) {
  const std::string text = blank_comments(source, CommentStyle::CFamily);
  std::vector<std::string> names;
  // Each open conditional: whether it is the file's include guard, which
  // every includer passes.
  std::vector<bool> open;
  std::size_t plain_depth = 0;
  bool first_directive = true;
  std::string_view pending_guard;  // the first directive's `#ifndef G`, until `#define G` follows
  std::size_t line = 0;
  while (line < text.size()) {
    const std::size_t end = logical_line_end(text, line);
    const std::string_view logical = std::string_view(text).substr(line, end - line);
    line = end + 1;
    const std::size_t first = logical.find_first_not_of(" \t");
    if (first == std::string_view::npos || logical[first] != '#') continue;
    const Directive d = read_directive(logical);
    const bool was_first = first_directive;
    first_directive = false;
    const std::string_view guard = pending_guard;
    pending_guard = {};
    if (d.keyword == "if" || d.keyword == "ifdef" || d.keyword == "ifndef") {
      // Taken for a plain conditional until its `#define` shows it a guard.
      open.push_back(false);
      ++plain_depth;
      if (was_first && d.keyword == "ifndef") pending_guard = d.name;
    } else if (d.keyword == "endif") {
      if (open.empty()) continue;
      if (!open.back()) --plain_depth;
      open.pop_back();
    } else if (d.keyword == "define" && !d.name.empty()) {
      if (!guard.empty() && d.name == guard && open.size() == 1) {
        open.back() = true;
        --plain_depth;
        continue;
      }
      if (plain_depth != 0 || !has_lower_case(d.name)) continue;
      std::string body = without_blanks(d.rest);
      // `#define f f` and `#define f(a) f(a)` leave the function callable.
      if (body == d.name) continue;
      if (!d.rest.empty() && d.rest.front() == '(') {
        const std::size_t close = body.find(')');
        if (close != std::string::npos && body.substr(close + 1) == std::string(d.name) + body.substr(0, close + 1))
          continue;
      }
      if (std::find(names.begin(), names.end(), d.name) == names.end()) names.emplace_back(d.name);
    } else if (d.keyword == "undef" && plain_depth == 0) {
      std::erase(names, d.name);
    }
  }
  return names;
}

std::string encode_c_file_names(const std::vector<std::string>& macros, const std::vector<std::string>& alternatives,
                                const std::vector<std::uint64_t>& narrow_rows) {
  std::vector<std::string> rows;
  for (std::uint64_t row : narrow_rows) rows.push_back(std::to_string(row));
  std::string out;
  for (const auto& [tag, names] :
       {std::pair{kMacros, &macros}, std::pair{kAlternatives, &alternatives}, std::pair{kNarrow, static_cast<const std::vector<std::string>*>(&rows)}}) {
    if (names->empty()) continue;
    if (!out.empty()) out += ';';
    out += tag;
    for (std::size_t i = 0; i < names->size(); ++i) {
      if (i) out += ' ';
      out += (*names)[i];
    }
  }
  return out;
}

std::vector<std::string_view> decode_macro_names(std::string_view text) { return names_tagged(text, kMacros); }

std::vector<std::string_view> decode_alternative_names(std::string_view text) {
  return names_tagged(text, kAlternatives);
}

std::vector<std::uint64_t> decode_narrow_rows(std::string_view text) {
  std::vector<std::uint64_t> rows;
  for (std::string_view word : names_tagged(text, kNarrow)) {
    std::uint64_t row = 0;
    if (std::from_chars(word.data(), word.data() + word.size(), row).ptr == word.data() + word.size())
      rows.push_back(row);
  }
  return rows;
}

}  // namespace parser
