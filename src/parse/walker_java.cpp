// The Java walker table: classes, records, interfaces and enums (a class's
// kind follows its name: ...Controller, ...Service, ...Repository), their
// simple base types, methods and constructors with signatures, method
// invocations, object creations, and import and package declarations.
// Annotations produce nothing.
#include <string>

#include "parse/declaration_handlers.h"
#include "parse/declaration_readers.h"
#include "parse/syntax_readers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

NodeKind kind_by_name_suffix(std::string_view name) {
  if (ends_with(name, "Controller")) return NodeKind::Controller;
  if (ends_with(name, "Service")) return NodeKind::Service;
  if (ends_with(name, "Repository")) return NodeKind::Repository;
  return NodeKind::Class;
}

// Only plain type names become links: a generic or qualified base cannot be
// matched to a declaration by name.
void java_inheritance(Walk& walk, TSNode node, const std::string& name) {
  std::string_view source = walk.source();
  TSNode superclass = child_by_field(node, "superclass");
  if (!ts_node_is_null(superclass)) {
    uint32_t count = ts_node_child_count(superclass);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode base = ts_node_child(superclass, i);
      if (std::string_view(ts_node_type(base)) != "type_identifier") continue;
      walk.out().entities.push_back(inheritance_entity(name, "extends", node_text(base, source), node));
      break;
    }
  }
  TSNode interfaces = child_by_field(node, "interfaces");
  if (ts_node_is_null(interfaces)) return;
  uint32_t lists = ts_node_child_count(interfaces);
  for (uint32_t i = 0; i < lists; ++i) {
    TSNode list = ts_node_child(interfaces, i);
    if (std::string_view(ts_node_type(list)) != "type_list") continue;
    uint32_t count = ts_node_child_count(list);
    for (uint32_t j = 0; j < count; ++j) {
      TSNode base = ts_node_child(list, j);
      if (std::string_view(ts_node_type(base)) == "type_identifier")
        walk.out().entities.push_back(inheritance_entity(name, "implements", node_text(base, source), node));
    }
  }
}

void java_type(Walk& walk, TSNode node, NodeKind kind) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  walk.out().entities.push_back(entity_at(walk, node, name, kind));
  java_inheritance(walk, node, name);
  walk.walk_children_with_scope(node, name);
}

void java_class(Walk& walk, TSNode node) {
  java_type(walk, node, kind_by_name_suffix(node_text(child_by_field(node, "name"), walk.source())));
}
void java_interface(Walk& walk, TSNode node) { java_type(walk, node, NodeKind::Interface); }
void java_enum(Walk& walk, TSNode node) { java_type(walk, node, NodeKind::Enum); }

void java_method(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string name = node_text(child_by_field(node, "name"), source);
  ParsedEntity e = entity_at(walk, node, name, callable_kind(walk));
  e.parameters = java_parameters(node, source);
  e.return_type = field_text(node, "type", source);
  e.signature = build_signature(name, e.parameters, e.return_type);
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, name);
}

void java_constructor(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string name = node_text(child_by_field(node, "name"), source);
  ParsedEntity e = entity_at(walk, node, name, NodeKind::Method);
  e.parameters = java_parameters(node, source);
  e.signature = build_signature(name, e.parameters, std::nullopt);
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, name);
}

void java_invocation(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string name = node_text(child_by_field(node, "name"), source);
  auto object = field_text(node, "object", source);
  record_call(walk, node, object ? *object + "." + name : name);
}

void java_new(Walk& walk, TSNode node) {
  record_call(walk, node, "new " + node_text(child_by_field(node, "type"), walk.source()));
}

}  // namespace

const WalkerTable& java_walker_table() {
  static const WalkerTable table{
      .rules = {{"class_declaration", "name", java_class},
                {"record_declaration", "name", java_class},
                {"interface_declaration", "name", java_interface},
                {"enum_declaration", "name", java_enum},
                {"method_declaration", "name", java_method},
                {"constructor_declaration", "name", java_constructor},
                {"method_invocation", "name", java_invocation},
                {"object_creation_expression", "type", java_new},
                {"import_declaration", "", node_text_import},
                {"package_declaration", "", node_text_import}},
      .kinds_read = {"type_identifier", "type_list", "formal_parameter", "argument_list"},
      .fields_read = {"superclass", "interfaces", "parameters", "name", "type", "object", "arguments"},
  };
  return table;
}

}  // namespace parser
