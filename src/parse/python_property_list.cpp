/*
 * Joins a class's property names with commas for storage and later looks one up in the class's
 * whole field list, where that text stands behind python_property_field's tag and a space.
 */
#include "parse/python_property_list.h"

namespace parser {

std::string_view python_property_field() { return "#properties"; }

std::string encode_python_properties(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::string_view name : names) {
    if (!out.empty()) out += ',';
    out += name;
  }
  return out;
}

bool python_property_listed(std::string_view fields, std::string_view name) {
  // An empty name would otherwise equal the empty piece read when nothing is listed.
  if (name.empty()) return false;
  // (Entries are "name type" split by ';', as encode_field_types writes them.)
  const std::string head = std::string(python_property_field()) + ' ';
  std::string_view listed;
  for (std::size_t start = 0; start <= fields.size();) {
    std::size_t end = fields.find(';', start);
    if (end == std::string_view::npos) end = fields.size();
    if (const std::string_view entry = fields.substr(start, end - start); entry.starts_with(head)) {
      listed = entry.substr(head.size());
      break;
    }
    start = end + 1;
  }
  // Whole items are compared, so `Con` is not found in `Context,loop`. With no entry `listed`
  // stays empty and nothing matches.
  for (std::size_t start = 0; start <= listed.size();) {
    std::size_t comma = listed.find(',', start);
    if (comma == std::string_view::npos) comma = listed.size();
    if (listed.substr(start, comma - start) == name) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace parser
