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

// A signature's parameters rarely run this long; past it the scan gives
// up rather than read a whole file upwards.
constexpr std::uint64_t kMostRowsPerSignature = 40;

}  // namespace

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
  while (below > 0) {
    const std::string_view last = base::trim_white_space(rows[below - 1]);
    // Comments between signatures (a signature's own documentation) come
    // with the signature above them.
    if (last.starts_with("//") || last.starts_with("*") || last.starts_with("/*")) {
      --below;
      continue;
    }
    if (!last.ends_with(';')) break;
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
    if (!opener) break;
    first = below = *opener;
  }
  return first;
}

}  // namespace handlers_core
