// See type_reference_rows.h.
#include "tools/analysis/type_reference_rows.h"

#include <algorithm>
#include <cstring>

#include <tree_sitter/api.h>

#include "parse/cfg/fresh_parse.h"
#include "parse/cfg/tree_reading.h"

namespace handlers_analysis {
namespace {

std::string_view text_of(TSNode node, std::string_view text) {
  const std::uint32_t start = ts_node_start_byte(node);
  const std::uint32_t end = ts_node_end_byte(node);
  if (end > text.size() || start > end) return {};
  return text.substr(start, end - start);
}

bool is_field(TSNode parent, const char* field, TSNode child) {
  const TSNode named = ts_node_child_by_field_name(parent, field, static_cast<std::uint32_t>(std::strlen(field)));
  return !ts_node_is_null(named) && ts_node_eq(named, child);
}

// A `type_identifier` that gives a declaration its name rather than using
// a type of that name.
bool declares_name(TSNode leaf) {
  const TSNode parent = ts_node_parent(leaf);
  if (ts_node_is_null(parent)) return false;
  const std::string_view type = ts_node_type(parent);
  const bool declaration = type == "class_declaration" || type == "abstract_class_declaration" || type == "class" ||
                           type == "interface_declaration" || type == "type_alias_declaration" ||
                           type == "type_parameter";
  return declaration && is_field(parent, "name", leaf);
}

// A class's `extends Base` holds an expression, not a type: the base is
// an identifier there, or a member expression's property (`ns.Base`).
bool names_class_base(TSNode leaf) {
  TSNode parent = ts_node_parent(leaf);
  if (ts_node_is_null(parent)) return false;
  if (std::string_view(ts_node_type(parent)) == "member_expression") {
    if (!is_field(parent, "property", leaf)) return false;
    leaf = parent;
    parent = ts_node_parent(parent);
    if (ts_node_is_null(parent)) return false;
  }
  return std::string_view(ts_node_type(parent)) == "extends_clause" && is_field(parent, "value", leaf);
}

bool names_type(TSNode node, std::string_view text, std::string_view type_name) {
  const std::string_view type = ts_node_type(node);
  if (type == "type_identifier") return text_of(node, text) == type_name && !declares_name(node);
  if (type == "identifier" || type == "property_identifier")
    return text_of(node, text) == type_name && names_class_base(node);
  // A qualified name asked whole ("ast.Node").
  if (type == "nested_type_identifier") return text_of(node, text) == type_name;
  if (type == "member_expression") {
    const TSNode parent = ts_node_parent(node);
    return !ts_node_is_null(parent) && std::string_view(ts_node_type(parent)) == "extends_clause" &&
           is_field(parent, "value", node) && text_of(node, text) == type_name;
  }
  return false;
}

}  // namespace

std::vector<std::uint32_t> type_reference_rows(parser::Language language, std::string_view text,
                                               std::string_view type_name) {
  std::vector<std::uint32_t> rows;
  if (type_name.empty() || text.find(type_name) == std::string_view::npos) return rows;
  const cfg::OwnedTree tree = cfg::parse_fresh(language, text);
  if (!tree) return rows;
  cfg::for_each_node(ts_tree_root_node(tree.get()), [&](TSNode node) {
    if (names_type(node, text, type_name)) rows.push_back(ts_node_start_point(node).row);
  });
  std::ranges::sort(rows);
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

}  // namespace handlers_analysis
