// The PHP walker table: classes (kind and framework role from the MVC naming
// conventions: ...Controller, ...Service, ...Repository, ...Middleware, a
// Model or Controller parent), traits, interfaces and enums, methods with
// PHP-style signatures, functions, namespace and use declarations, and the
// call forms (f(), $o->m(), $o?->m(), C::m(), new C). A class's bases
// (`extends`, `implements`, the traits it `use`s) are inheritance entities,
// so that `$this->m()` and `parent::m()` reach a method a base defines.
#include <string>

#include "parse/declaration_handlers.h"
#include "parse/declaration_readers.h"
#include "parse/syntax_readers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

ClassConvention php_class_convention(std::string_view name, TSNode node, std::string_view source) {
  using Role = FrameworkRole::Kind;
  if (auto by_name = class_convention_by_suffix(name)) return std::move(*by_name);
  TSNode base = first_child_of_kind(node, "base_clause");
  if (ts_node_is_null(base)) return {};
  std::string text = node_text(base, source);
  if (text.find("Model") != std::string::npos) return {NodeKind::Class, FrameworkRole::unit(Role::Entity)};
  if (text.find("Controller") != std::string::npos)
    return {NodeKind::Controller, FrameworkRole::unit(Role::Controller)};
  return {};
}

// The class name a base clause writes, without its namespace: classes are
// the graph's nodes by their short names (`\Monolog\Formatter\NormalizerFormatter`
// is NormalizerFormatter).
std::string php_short_name(TSNode name, std::string_view source) {
  std::string text = node_text(name, source);
  const std::size_t cut = text.rfind('\\');
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

// Each name of a base list (`extends A`, `implements B, C`, `use T1, T2;`)
// as the owner's inheritance entity of that link.
void php_base_list(Walk& walk, TSNode list, std::string_view owner, std::string_view link) {
  const uint32_t count = ts_node_named_child_count(list);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode base = ts_node_named_child(list, i);
    const std::string_view kind = ts_node_type(base);
    if (kind != "name" && kind != "qualified_name") continue;
    std::string short_name = php_short_name(base, walk.source());
    // `class RuntimeException extends \RuntimeException`: a class of the
    // same short name is another namespace's (the language's own), never
    // the class itself.
    if (short_name.empty() || short_name == owner) continue;
    walk.out().entities.push_back(inheritance_entity(owner, link, std::move(short_name), base));
  }
}

// A class's or interface's `extends` and a class's `implements`; an
// interface extending others lists them in its base clause.
void php_bases(Walk& walk, TSNode node, std::string_view owner) {
  const uint32_t count = ts_node_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(node, i);
    const std::string_view kind = ts_node_type(child);
    if (kind == "base_clause") php_base_list(walk, child, owner, "extends");
    else if (kind == "class_interface_clause") php_base_list(walk, child, owner, "implements");
  }
}

void php_class(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  ClassConvention convention = php_class_convention(name, node, walk.source());
  ParsedEntity e = entity_at(walk, node, name, convention.kind);
  e.framework_role = std::move(convention.role);
  set_columns(e, node);
  walk.out().entities.push_back(std::move(e));
  php_bases(walk, node, name);
  walk.walk_children_with_scope(node, name);
}

// `use Loggable;` in a class body: the trait's methods are the class's as
// a base's are.
void php_trait_use(Walk& walk, TSNode node) {
  if (!walk.scope()) return;
  php_base_list(walk, node, *walk.scope(), "extends");
}

void php_trait(Walk& walk, TSNode node) { scoped_entity(walk, node, NodeKind::Class); }
void php_interface(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  walk.out().entities.push_back(entity_at(walk, node, name, NodeKind::Interface));
  php_bases(walk, node, name);
  walk.walk_children_with_scope(node, std::move(name));
}
void php_enum(Walk& walk, TSNode node) { scoped_entity(walk, node, NodeKind::Enum); }

void php_method(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string name = node_text(child_by_field(node, "name"), source);
  ParsedEntity e = entity_at(walk, node, name, NodeKind::Method);
  e.parameters = php_parameters(node, source);
  e.return_type = field_text(node, "return_type", source);
  e.signature = php_method_signature(name, e.parameters, e.return_type, node, source);
  set_columns(e, node);
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, name);
}

void php_function(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string name = node_text(child_by_field(node, "name"), source);
  ParsedEntity e = entity_at(walk, node, name, NodeKind::Function);
  e.parameters = php_parameters(node, source);
  e.return_type = field_text(node, "return_type", source);
  e.signature = build_signature(name, e.parameters, e.return_type);
  set_columns(e, node);
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, name);
}

void php_function_call(Walk& walk, TSNode node) {
  record_call(walk, node, node_text(child_by_field(node, "function"), walk.source()));
}

// $object->name() and Scope::name(): the receiver and the name joined with
// the language's own operator.
void php_qualified_call(Walk& walk, TSNode node, std::string_view receiver_field, std::string_view joint) {
  std::string_view source = walk.source();
  std::string name = node_text(child_by_field(node, "name"), source);
  auto receiver = field_text(node, receiver_field, source);
  record_call(walk, node, receiver ? *receiver + std::string(joint) + name : name);
}

void php_member_call(Walk& walk, TSNode node) { php_qualified_call(walk, node, "object", "->"); }
void php_nullsafe_member_call(Walk& walk, TSNode node) { php_qualified_call(walk, node, "object", "?->"); }
void php_scoped_call(Walk& walk, TSNode node) { php_qualified_call(walk, node, "scope", "::"); }

void php_new(Walk& walk, TSNode node) {
  uint32_t count = ts_node_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(node, i);
    std::string_view kind = ts_node_type(child);
    if (kind == "name" || kind == "qualified_name") record_call(walk, node, "new " + node_text(child, walk.source()));
  }
}

}  // namespace

const WalkerTable& php_walker_table() {
  static const WalkerTable table{
      .rules = {{"class_declaration", "name", php_class},
                {"trait_declaration", "name", php_trait},
                {"interface_declaration", "name", php_interface},
                {"enum_declaration", "name", php_enum},
                {"method_declaration", "name", php_method},
                {"function_definition", "name", php_function},
                {"namespace_definition", "", node_text_import},
                {"namespace_use_declaration", "", node_text_import},
                {"function_call_expression", "function", php_function_call},
                {"member_call_expression", "name", php_member_call},
                {"nullsafe_member_call_expression", "name", php_nullsafe_member_call},
                {"scoped_call_expression", "name", php_scoped_call},
                {"object_creation_expression", "", php_new},
                {"use_declaration", "", php_trait_use}},
      .kinds_read = {"base_clause", "class_interface_clause", "visibility_modifier", "static_modifier", "simple_parameter",
                     "variadic_parameter", "property_promotion_parameter", "name", "qualified_name",
                     "arguments"},
      .fields_read = {"name", "parameters", "type", "default_value", "return_type", "object", "scope",
                      "arguments"},
  };
  return table;
}

}  // namespace parser
