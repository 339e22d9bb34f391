/*
 * Writes a class's nested classes as "name:row" pairs joined by commas, finds that entry in a
 * field list, and tests whether it names a given class. The entry found by the second function is
 * what the third takes as `listed`.
 */
#include "parse/python_nested_classes.h"

#include <algorithm>
#include <charconv>

namespace parser {

std::string_view python_nested_classes_field() { return "#nested"; }

std::string encode_python_nested_classes(const std::vector<std::pair<std::string_view, std::uint64_t>>& nested) {
  std::string out;
  for (const auto& [name, row] : nested) {
    if (!out.empty()) out += ',';
    out += name;
    out += ':';
    out += std::to_string(row);
  }
  return out;
}

std::string_view python_nested_classes_entry(std::string_view fields) {
  // (Entries are "name type" split by ';', as encode_field_types writes them.)
  const std::string head = std::string(python_nested_classes_field()) + ' ';
  for (std::size_t start = 0; start < fields.size();) {
    const std::size_t end = std::min(fields.find(';', start), fields.size());
    if (const std::string_view entry = fields.substr(start, end - start); entry.starts_with(head))
      return entry.substr(head.size());
    start = end + 1;
  }
  // No entry gives an empty view, in which the lookup then finds nothing.
  return {};
}

bool python_nested_class_listed(std::string_view listed, std::string_view name, std::uint64_t row) {
  for (std::size_t start = 0; start < listed.size();) {
    const std::size_t end = std::min(listed.find(',', start), listed.size());
    const std::string_view entry = listed.substr(start, end - start);
    start = end + 1;
    const std::size_t colon = entry.rfind(':');
    if (colon == std::string_view::npos || entry.substr(0, colon) != name) continue;
    // Row 0 stands for any row, so the name alone decides.
    if (row == 0) return true;
    std::uint64_t written = 0;
    const std::string_view digits = entry.substr(colon + 1);
    // A name may be listed more than once, so a wrong row moves on to the next entry: in
    // "Meta:12,Meta:40", row 40 matches the second.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), written).ec == std::errc() && written == row)
      return true;
  }
  return false;
}

}  // namespace parser
