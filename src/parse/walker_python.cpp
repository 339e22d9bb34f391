// The Python walker table: classes with their simple bases, functions and
// methods (decorators and the framework role they imply), import statements
// and calls.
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
    // Only plain names become EXTENDS links: dotted bases, keywords
    // (metaclass=...) and calls cannot be matched to a class by name. The
    // class keeps its dotted bases as written, for the call linker, which
    // looks the methods of `self` up through them.
    ParsedEntity& cls = walk.out().entities.back();
    uint32_t count = ts_node_child_count(bases);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode base = ts_node_child(bases, i);
      std::string_view kind = ts_node_type(base);
      if (kind == "attribute") cls.targets.push_back(node_text(base, walk.source()));
      if (kind == "identifier")
        walk.out().entities.push_back(
            inheritance_entity(name, "extends", node_text(base, walk.source()), node));
    }
  }
  walk.walk_children_with_scope(node, name);
}

void python_function(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  auto decorators = decorators_of(walk, node);
  auto role = framework_role_from_decorators(decorators);
  NodeKind kind = role && role->is_route() ? NodeKind::Route
                  : walk.scope()          ? NodeKind::Method
                                          : NodeKind::Function;
  ParsedEntity e = entity_at(walk, node, name, kind);
  e.decorators = std::move(decorators);
  e.framework_role = std::move(role);
  e.parameters = extract_parameters(node, walk.source());
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, name);
}

// Names bound by variables: a parameter or local that is called calls what
// it holds. Module-level ones belong to the file.
void python_parameters(Walk& walk, TSNode node) { walk.bind_locals(node, node); }
void python_bind_left(Walk& walk, TSNode node) { walk.bind_locals(child_by_field(node, "left"), node); }
void python_bind_alias(Walk& walk, TSNode node) { walk.bind_locals(child_by_field(node, "alias"), node); }
void python_bind_name(Walk& walk, TSNode node) { walk.bind_locals(child_by_field(node, "name"), node); }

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
                {"call", "function", python_call},
                {"parameters", "", python_parameters},
                {"lambda_parameters", "", python_parameters},
                {"assignment", "left", python_bind_left},
                {"augmented_assignment", "left", python_bind_left},
                {"for_statement", "left", python_bind_left},
                {"for_in_clause", "left", python_bind_left},
                {"as_pattern", "alias", python_bind_alias},
                {"except_clause", "alias", python_bind_alias},
                {"named_expression", "name", python_bind_name}},
      .kinds_read = {"identifier", "attribute", "decorator", "decorated_definition", "keyword_argument",
                     "typed_parameter", "argument_list", "default_parameter", "typed_default_parameter",
                     "list_splat_pattern", "dictionary_splat_pattern", "pattern_list", "tuple_pattern",
                     "list_pattern", "as_pattern_target"},
      .fields_read = {"name", "superclasses", "function", "arguments", "parameters", "type",
                      "value", "left", "alias"},
  };
  return table;
}

}  // namespace parser
