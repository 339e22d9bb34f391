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

// The name a base type is matched by: `AbstractList` of `AbstractList<E>`,
// `Serializable` of `java.io.Serializable`; empty for anything else (an
// annotated or array type). Declarations are found by their simple name, so
// type arguments and a package qualifier are left off.
std::string base_type_name(TSNode base, std::string_view source) {
  if (ts_node_is_null(base)) return {};
  const std::string_view kind = ts_node_type(base);
  if (kind == "type_identifier") return node_text(base, source);
  if (kind == "generic_type" || kind == "scoped_type_identifier") {
    // A generic type's first named child is its (maybe qualified) name; a
    // qualified name's last type identifier is the simple one.
    std::string name;
    const uint32_t count = ts_node_named_child_count(base);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode part = ts_node_named_child(base, i);
      const std::string_view part_kind = ts_node_type(part);
      if (kind == "generic_type") return part_kind == "type_arguments" ? std::string() : base_type_name(part, source);
      if (part_kind == "type_identifier") name = node_text(part, source);
    }
    return name;
  }
  return {};
}

void java_inheritance(Walk& walk, TSNode node, const std::string& name) {
  std::string_view source = walk.source();
  TSNode superclass = child_by_field(node, "superclass");
  if (!ts_node_is_null(superclass)) {
    uint32_t count = ts_node_child_count(superclass);
    for (uint32_t i = 0; i < count; ++i) {
      std::string base = base_type_name(ts_node_child(superclass, i), source);
      if (base.empty()) continue;
      walk.out().entities.push_back(inheritance_entity(name, "extends", std::move(base), node));
      break;
    }
  }
  // A class's `implements` list, and an interface's `extends` list (which
  // the grammar gives no field).
  const auto link_list = [&](TSNode holder, std::string_view link) {
    uint32_t lists = ts_node_child_count(holder);
    for (uint32_t i = 0; i < lists; ++i) {
      TSNode list = ts_node_child(holder, i);
      if (std::string_view(ts_node_type(list)) != "type_list") continue;
      uint32_t count = ts_node_child_count(list);
      for (uint32_t j = 0; j < count; ++j) {
        std::string base = base_type_name(ts_node_child(list, j), source);
        if (!base.empty()) walk.out().entities.push_back(inheritance_entity(name, link, std::move(base), node));
      }
    }
  };
  TSNode interfaces = child_by_field(node, "interfaces");
  if (!ts_node_is_null(interfaces)) link_list(interfaces, "implements");
  const uint32_t children = ts_node_child_count(node);
  for (uint32_t i = 0; i < children; ++i) {
    TSNode child = ts_node_child(node, i);
    if (std::string_view(ts_node_type(child)) == "extends_interfaces") link_list(child, "extends");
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

// The class a declared variable holds, by the simple name its calls are
// matched with; `var x = new Foo()` holds a Foo. Empty for a primitive, an
// array or a `var` of anything else.
std::string declared_class(TSNode type, TSNode value, std::string_view source) {
  std::string name = base_type_name(type, source);
  if (name != "var") return name;
  if (ts_node_is_null(value) || std::string_view(ts_node_type(value)) != "object_creation_expression") return {};
  return base_type_name(child_by_field(value, "type"), source);
}

// A parameter (`List<?> list`, `for (Entry e : entries)`, `catch (IOException e)`)
// says what its name holds: `list.size()` is List's.
void java_typed_name(Walk& walk, TSNode node) {
  TSNode name = child_by_field(node, "name");
  if (ts_node_is_null(name) || std::string_view(ts_node_type(name)) != "identifier") return;
  std::string type = declared_class(child_by_field(node, "type"), TSNode{}, walk.source());
  if (!type.empty()) walk.bind_local(node_text(name, walk.source()), node, std::move(type));
}

// `ListIterator<E> it = list.listIterator(), other;`: each declarator.
void java_local_declaration(Walk& walk, TSNode node) {
  TSNode type = child_by_field(node, "type");
  const uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode declarator = ts_node_named_child(node, i);
    if (std::string_view(ts_node_type(declarator)) != "variable_declarator") continue;
    TSNode name = child_by_field(declarator, "name");
    if (ts_node_is_null(name) || std::string_view(ts_node_type(name)) != "identifier") continue;
    std::string held = declared_class(type, child_by_field(declarator, "value"), walk.source());
    if (!held.empty()) walk.bind_local(node_text(name, walk.source()), declarator, std::move(held));
  }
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
                {"formal_parameter", "name", java_typed_name},
                {"catch_formal_parameter", "name", java_typed_name},
                {"enhanced_for_statement", "name", java_typed_name},
                {"local_variable_declaration", "type", java_local_declaration},
                {"import_declaration", "", node_text_import},
                {"package_declaration", "", node_text_import}},
      .kinds_read = {"type_identifier", "type_list", "formal_parameter", "argument_list", "generic_type",
                     "scoped_type_identifier", "type_arguments", "extends_interfaces", "variable_declarator",
                     "identifier"},
      .fields_read = {"superclass", "interfaces", "parameters", "name", "type", "object", "arguments", "value"},
  };
  return table;
}

}  // namespace parser
