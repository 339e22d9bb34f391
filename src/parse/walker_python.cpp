// The Python walker table: classes with their simple bases, functions and
// methods (decorators and the framework role they imply), import statements
// and calls. A def is a method only directly in a class's body; one nested
// in another def is a function whose parent is the outer def.
#include <string>

#include "parse/declaration_handlers.h"
#include "parse/syntax_readers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

void python_class(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  walk.out().entities.push_back(entity_at(walk, node, name, NodeKind::Class));
  TSNode bases = child_by_field(node, "superclasses");
  if (!ts_node_is_null(bases)) {
    // Plain and dotted names are bases (models.Model, abc.ABC); keywords
    // (metaclass=...) and calls are not. A dotted base keeps its written
    // name and is matched to a class by its last part.
    uint32_t count = ts_node_child_count(bases);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode base = ts_node_child(bases, i);
      const std::string_view type = ts_node_type(base);
      if (type != "identifier" && type != "attribute") continue;
      ParsedEntity link = inheritance_entity(name, "extends", node_text(base, walk.source()), node);
      if (type == "attribute") {
        const std::string written = link.targets.front();
        link.targets.front() = written.substr(written.rfind('.') + 1);
      }
      walk.out().entities.push_back(std::move(link));
    }
  }
  walk.walk_children_with_scope(node, name);
}

// Whether the definition's innermost enclosing definition is a class: a
// def there is a method; a def inside another def is a function of its
// own, however deep.
bool defined_in_class(TSNode node) {
  for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up)) {
    std::string_view kind = ts_node_type(up);
    if (kind == "class_definition") return true;
    if (kind == "function_definition") return false;
  }
  return false;
}

void python_function(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  auto decorators = decorators_of(walk, node);
  auto role = framework_role_from_decorators(decorators);
  NodeKind kind = role && role->is_route()            ? NodeKind::Route
                  : walk.scope() && defined_in_class(node) ? NodeKind::Method
                                                           : NodeKind::Function;
  ParsedEntity e = entity_at(walk, node, name, kind);
  e.decorators = std::move(decorators);
  e.framework_role = std::move(role);
  e.parameters = extract_parameters(node, walk.source());
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, name);
}

void python_call(Walk& walk, TSNode node) {
  ParsedCall call;
  call.caller = walk.caller();
  call.callee = node_text(child_by_field(node, "function"), walk.source());
  call.arguments = argument_texts(child_by_field(node, "arguments"), walk.source());
  call.line = ts_node_start_point(node).row + 1;
  walk.out().calls.push_back(std::move(call));
}

}  // namespace

const WalkerTable& python_walker_table() {
  static const WalkerTable table{
      .rules = {{"class_definition", "name", python_class},
                {"function_definition", "name", python_function},
                {"import_statement", "", node_text_import},
                {"import_from_statement", "", node_text_import},
                {"call", "function", python_call}},
      .kinds_read = {"identifier", "decorator", "decorated_definition", "keyword_argument",
                     "typed_parameter", "argument_list"},
      .fields_read = {"name", "superclasses", "function", "arguments", "parameters", "type",
                      "value"},
  };
  return table;
}

}  // namespace parser
