#include "parse/value_use.h"

#include <array>

#include "base/text.h"

namespace parser {

namespace {

std::size_t skip_blanks(std::string_view line, std::size_t at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return at;
}

}  // namespace

bool holds_no_values(std::string_view trimmed_line) {
  static constexpr std::array<std::string_view, 7> kPrefixes = {"import ", "from ", "#include", "//", "/*", "#", "*"};
  for (std::string_view prefix : kPrefixes)
    if (trimmed_line.starts_with(prefix)) return true;
  return false;
}

std::string_view value_bearing_part(std::string_view line) {
  std::string_view code = base::trim_white_space(line);
  while (code.starts_with("/*")) {
    const std::size_t close = code.find("*/", 2);
    if (close == std::string_view::npos) return {};
    code = base::trim_white_space(code.substr(close + 2));
  }
  return holds_no_values(code) ? std::string_view{} : code;
}

bool used_as_value_at(std::string_view line, std::size_t begin, std::size_t end) {
  const std::size_t next = skip_blanks(line, end);
  const char after = next < line.size() ? line[next] : '\0';
  const bool assigned = after == '=' && !(next + 1 < line.size() && line[next + 1] == '=');
  const std::string_view before = base::trim_white_space(line.substr(0, begin));
  const bool defined = before.ends_with("def") || before.ends_with("function") || before.ends_with("fn") ||
                       before.ends_with("func") || before.ends_with("class") || before.ends_with("struct");
  const bool chosen = after == ':' && before.ends_with('?');
  return after != '(' && (after != ':' || chosen) && !assigned && !defined;
}

bool assignment_follows(std::string_view line, std::size_t end) {
  std::size_t next = skip_blanks(line, end);
  if (next < line.size() && std::string_view("+-*/%&|^?").find(line[next]) != std::string_view::npos) ++next;
  if (next < line.size() && next > end && line[next - 1] == '?' && line[next] == '?') ++next;  // `??=`
  if (next >= line.size() || line[next] != '=') return false;
  return !(next + 1 < line.size() && (line[next + 1] == '=' || line[next + 1] == '>'));
}

bool assigns_property(std::string_view line, std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if (end < line.size() && is_identifier_char(line[end])) continue;
    std::size_t before = at;
    while (before > 0 && (line[before - 1] == ' ' || line[before - 1] == '\t')) --before;
    if (before > 0 && line[before - 1] == '.' && assignment_follows(line, end)) return true;
  }
  return false;
}

}  // namespace parser
