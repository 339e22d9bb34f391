// Python's overload stubs and their implementation; see python_overloads.h.
#include "tools/navigation/python_overloads.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "parse/call_rules.h"
#include "tools/navigation/leading_decorators.h"
#include "tools/navigation/rows_above.h"

namespace handlers_core {
namespace {

std::size_t indentation(std::string_view row) {
  std::size_t width = 0;
  while (width < row.size() && (row[width] == ' ' || row[width] == '\t')) ++width;
  return width;
}

// A row that holds a statement: not blank, not only a comment.
bool holds_code(std::string_view row) {
  const std::string_view text = base::trim_white_space(row);
  return !text.empty() && !text.starts_with('#');
}

bool starts_with_keyword(std::string_view text, std::string_view keyword) {
  if (!text.starts_with(keyword)) return false;
  if (text.size() == keyword.size()) return true;
  const char next = text[keyword.size()];
  return next == ' ' || next == '\t' || next == ':' || next == '(';
}

// A block that opens no scope of its own: a `def` inside it is still of
// the scope around it, as the stubs under `if TYPE_CHECKING:` are.
bool opens_no_scope(std::string_view row) {
  const std::string_view text = base::trim_white_space(row);
  for (std::string_view keyword : {"if", "elif", "else", "try", "except", "finally", "with"})
    if (starts_with_keyword(text, keyword)) return true;
  return false;
}

// The name a decorator row applies, without its `@`, arguments or comment.
std::string_view decorator_name(std::string_view row) {
  std::string_view text = base::trim_white_space(row);
  if (!text.starts_with('@')) return {};
  text.remove_prefix(1);
  const std::size_t end = text.find_first_of("( \t#");
  return base::trim_white_space(text.substr(0, end));
}

// Whether the `def` on `candidate` is in the scope of the one on `stub`
// (a row above it): nothing between them leaves that scope but for the
// other branches of a block that opens none, and a `def` less indented
// than the stub is reached only out of such blocks.
bool in_scope_of(const std::vector<std::string_view>& rows, std::uint64_t stub, std::uint64_t candidate) {
  const std::size_t stub_indent = indentation(rows[stub]);
  const std::size_t candidate_indent = indentation(rows[candidate]);
  if (candidate_indent > stub_indent) return false;
  for (std::uint64_t row = stub + 1; row < candidate; ++row) {
    if (!holds_code(rows[row])) continue;
    const std::size_t indent = indentation(rows[row]);
    if (indent < candidate_indent) return false;
    if (indent < stub_indent && !opens_no_scope(rows[row])) return false;
  }
  // Out of the stub's indentation to the candidate's: each block left on
  // the way up must be one that opens no scope.
  std::size_t level = stub_indent;
  for (std::uint64_t row = stub; row > 0 && level > candidate_indent; --row) {
    const std::string_view above = rows[row - 1];
    if (!holds_code(above) || indentation(above) >= level) continue;
    if (!opens_no_scope(above)) return false;
    level = indentation(above);
  }
  return level <= candidate_indent;
}

}  // namespace

bool is_overload_stub(std::string_view path, std::string_view content, std::uint64_t definition_row) {
  if (parser::language_of_path(path) != parser::Language::Python) return false;
  const std::uint64_t first = first_decorator_row(path, content, definition_row);
  if (first == definition_row) return false;
  const std::vector<std::string_view> rows = leading_rows(content, definition_row);
  for (std::uint64_t row = first; row < definition_row && row < rows.size(); ++row) {
    const std::string_view name = decorator_name(rows[row]);
    if (name == "overload" || name.ends_with(".overload")) return true;
  }
  return false;
}

std::optional<std::size_t> overload_implementation(std::string_view path, std::string_view content,
                                                   std::uint64_t stub_row, std::span<const std::uint64_t> namesake_rows) {
  if (!is_overload_stub(path, content, stub_row)) return std::nullopt;
  std::vector<std::size_t> below;
  for (std::size_t index = 0; index < namesake_rows.size(); ++index)
    if (namesake_rows[index] > stub_row) below.push_back(index);
  if (below.empty()) return std::nullopt;
  std::ranges::sort(below, {}, [&](std::size_t index) { return namesake_rows[index]; });
  const std::vector<std::string_view> rows = leading_rows(content, namesake_rows[below.back()] + 1);
  for (std::size_t index : below) {
    const std::uint64_t row = namesake_rows[index];
    if (row >= rows.size() || is_overload_stub(path, content, row) || !in_scope_of(rows, stub_row, row)) continue;
    return index;
  }
  return std::nullopt;
}

}  // namespace handlers_core
