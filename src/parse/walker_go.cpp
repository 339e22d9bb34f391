// The Go walker table: struct and interface types (embedded struct fields as
// inheritance), functions, methods, import declarations and calls.
#include <algorithm>
#include <string>

#include "parse/declaration_handlers.h"
#include "parse/syntax_readers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

void go_type_spec(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string name = node_text(child_by_field(node, "name"), source);
  TSNode type = child_by_field(node, "type");
  std::string_view type_kind = ts_node_is_null(type) ? "" : ts_node_type(type);
  walk.out().entities.push_back(
      entity_at(walk, node, name, type_kind == "interface_type" ? NodeKind::Interface : NodeKind::Struct));
  if (type_kind != "struct_type" || ts_node_child_count(type) < 2) return;
  TSNode fields = ts_node_child(type, 1);
  uint32_t count = ts_node_child_count(fields);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode field = ts_node_child(fields, i);
    if (std::string_view(ts_node_type(field)) != "field_declaration") continue;
    if (!ts_node_is_null(child_by_field(field, "name"))) continue;
    TSNode base = child_by_field(field, "type");
    if (ts_node_is_null(base)) continue;
    // The pinned grammar keeps the "*" of an embedded pointer outside the
    // type field; the base is written as in the source (*Base), so take
    // the text from the declaration's start to the type's end.
    std::size_t from = std::min<std::size_t>(ts_node_start_byte(field), source.size());
    std::size_t to = std::min<std::size_t>(ts_node_end_byte(base), source.size());
    std::string text(source.substr(from, to > from ? to - from : 0));
    walk.out().entities.push_back(inheritance_entity(name, "extends", std::move(text), field));
  }
}

void go_function(Walk& walk, TSNode node) { scoped_entity(walk, node, NodeKind::Function); }
void go_method(Walk& walk, TSNode node) { scoped_entity(walk, node, NodeKind::Method); }
void go_call(Walk& walk, TSNode node) {
  record_call(walk, node, node_text(child_by_field(node, "function"), walk.source()));
}

// Names bound by variables and parameters: a called one calls what it holds.
void go_bind_names(Walk& walk, TSNode node) { walk.bind_locals(node, node); }
void go_bind_left(Walk& walk, TSNode node) { walk.bind_locals(child_by_field(node, "left"), node); }
void go_bind_name(Walk& walk, TSNode node) {
  uint32_t count = ts_node_child_count(node);
  for (uint32_t i = 0; i < count; ++i)
    if (const char* field = ts_node_field_name_for_child(node, i); field && std::string_view(field) == "name")
      walk.bind_locals(ts_node_child(node, i), node);
}

}  // namespace

const WalkerTable& go_walker_table() {
  static const WalkerTable table{
      .rules = {{"type_spec", "name", go_type_spec},
                {"function_declaration", "name", go_function},
                {"method_declaration", "name", go_method},
                {"import_declaration", "", node_text_import},
                {"call_expression", "function", go_call},
                {"parameter_declaration", "", go_bind_names},
                {"variadic_parameter_declaration", "", go_bind_names},
                {"short_var_declaration", "left", go_bind_left},
                {"range_clause", "left", go_bind_left},
                {"var_spec", "name", go_bind_name}},
      .kinds_read = {"interface_type", "struct_type", "field_declaration", "field_declaration_list",
                     "argument_list", "identifier", "expression_list"},
      .fields_read = {"name", "type", "function", "arguments", "left"},
  };
  return table;
}

}  // namespace parser
