// Overload signatures above a definition; see leading_overloads.h.
#include "tools/navigation/leading_overloads.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "parse/call_rules.h"
#include "tools/navigation/rows_above.h"

namespace handlers_core {
namespace {

// The words a signature may begin with before its name.
constexpr std::array<std::string_view, 11> kModifiers = {"export", "declare", "default", "function", "public",
                                                        "private", "protected", "static", "async", "abstract",
                                                        "override"};

// Whether `text` (trimmed) opens a signature of `name`: its modifiers,
// then the name and its type parameters or parameters.
bool opens_signature_of(std::string_view text, std::string_view name) {
  for (bool skipped = true; skipped;) {
    skipped = false;
    for (std::string_view word : kModifiers)
      if (text.starts_with(word) && text.size() > word.size() && (text[word.size()] == ' ' || text[word.size()] == '\t')) {
        text = base::trim_white_space(text.substr(word.size()));
        skipped = true;
      }
  }
  if (!text.starts_with(name)) return false;
  text = base::trim_white_space(text.substr(name.size()));
  return text.starts_with('(') || text.starts_with('<');
}

int bracket_balance(std::string_view line) {
  int balance = 0;
  base::code_before_comment(line, "//", [&](char c) {
    if (c == '(' || c == '[' || c == '{' || c == '<') ++balance;
    else if (c == ')' || c == ']' || c == '}' || c == '>') --balance;
  });
  return balance;
}

// Whether the rows `first` to `below - 1`, which open a signature of
// `name` and balance their brackets, declare one: code written without
// semicolons ends each signature at its line end, as the checker reads it. A statement there could be a call of the name
// instead (`parse(1)` above `function parse`), so the rows must say
// signature: a keyword before the name, or a return type after the
// parameters; none may open a body.
bool declares_signature(const std::vector<std::string_view>& rows, std::uint64_t first,
                                     std::uint64_t below, std::string_view name) {
  std::string text;
  for (std::uint64_t row = first; row < below; ++row) {
    const std::string_view line = base::trim_white_space(rows[row]);
    if (line.ends_with('{')) return false;
    text += line;
    text += ' ';
  }
  const std::string_view opening = base::trim_white_space(rows[first]);
  for (std::string_view word : kModifiers)
    if (opening.starts_with(word) && opening.size() > word.size() &&
        (opening[word.size()] == ' ' || opening[word.size()] == '\t'))
      return true;
  // After the name: its type parameters, if any, then the parameters.
  std::size_t at = std::string_view(text).substr(name.size()).find('(');
  if (at == std::string::npos) return false;
  int depth = 0;
  for (at += name.size(); at < text.size(); ++at) {
    if (text[at] == '(') ++depth;
    else if (text[at] == ')' && --depth == 0) break;
  }
  if (at >= text.size()) return false;
  const std::string_view after = base::trim_white_space(std::string_view(text).substr(at + 1));
  return after.starts_with(':');
}

// A signature's parameters rarely run this long; past it the scan gives
// up rather than read a whole file upwards.
constexpr std::uint64_t kMostRowsPerSignature = 40;

}  // namespace

bool between_overloads_row(std::string_view row) {
  row = base::trim_white_space(row);
  return row.empty() || row.starts_with("//") || row.starts_with("*") || row.starts_with("/*");
}

std::uint64_t first_overload_row(std::string_view path, std::string_view content, std::uint64_t definition_row,
                                 std::string_view name) {
  const parser::Language language = parser::language_of_path(path);
  if ((language != parser::Language::TypeScript && language != parser::Language::Tsx) || definition_row == 0 ||
      name.empty())
    return definition_row;
  const std::vector<std::string_view> rows = leading_rows(content, definition_row);
  if (rows.size() < definition_row) return definition_row;
  std::uint64_t first = definition_row;
  std::uint64_t below = first;
  // Set once a blank row lies between the signature found last and the
  // rows above: past a gap, a statement of the name ending in `;` may be a
  // call (`parse(1);`), so the rows must say signature.
  bool past_gap = false;
  while (below > 0) {
    const std::string_view last = base::trim_white_space(rows[below - 1]);
    // Comments between signatures (a signature's own documentation) come
    // with the signature above them; blank rows often part documented
    // signatures (RxJS's `timer`) and part nothing.
    if (last.empty()) past_gap = true;
    if (between_overloads_row(last)) {
      --below;
      continue;
    }
    const bool terminated = last.ends_with(';');
    // The signature ending on row below - 1: the nearest row above that
    // opens one of the name and from which the brackets balance (an arrow
    // type's `=>` counts no bracket).
    const std::optional<std::uint64_t> opener = balanced_opener_above(
        rows, below, kMostRowsPerSignature,
        [](std::string_view row) {
          std::string line(row);
          for (std::size_t at = line.find("=>"); at != std::string::npos; at = line.find("=>", at)) line.replace(at, 2, "  ");
          return bracket_balance(line);
        },
        [&](std::string_view row) { return opens_signature_of(base::trim_white_space(row), name); });
    if (!opener || ((!terminated || past_gap) && !declares_signature(rows, *opener, below, name))) break;
    first = below = *opener;
    past_gap = false;
  }
  return first;
}

}  // namespace handlers_core
