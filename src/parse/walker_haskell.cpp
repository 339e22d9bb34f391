// The Haskell walker table: import declarations, functions (a where-bound
// function inside another is a METHOD of it), top-level bindings, and data,
// newtype and type synonym declarations as TYPE entities.
#include "parse/declaration_handlers.h"
#include "parse/function_clauses.h"
#include "parse/walkers.h"

namespace parser {
namespace {

void haskell_import(Walk& walk, TSNode node) {
  // The import keyword is an anonymous node of the same kind name; only the
  // declaration itself is an import.
  if (ts_node_is_named(node)) node_text_import(walk, node);
}

// Equations of one function stand side by side, each a "function" node of
// the same name (Haskell allows no other declaration between them).
bool same_equation_name(TSNode previous, TSNode node, std::string_view source) {
  return std::string_view(ts_node_type(previous)) == "function" &&
         field_text(previous, "name", source) == field_text(node, "name", source);
}

void haskell_function(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  if (!name.empty() && extends_previous_clause(walk, node, name, callable_kind(walk), same_equation_name)) {
    walk.walk_children_with_scope(node, std::move(name));
    return;
  }
  named_callable<>(walk, node);
}

// `printIssue = putStrLn . encode` defines a function as surely as an
// equation with parameters does (point-free style), and `limit = 10` is a
// top-level definition too: Haskell draws no line between them. A binding
// local to a function (where, let) is one of its values, not a definition.
void haskell_binding(Walk& walk, TSNode node) {
  if (!walk.scope()) named_callable<>(walk, node);
}

}  // namespace

const WalkerTable& haskell_walker_table() {
  static const WalkerTable table{
      .rules = {{"import", "", haskell_import},
                {"function", "name", haskell_function},
                {"bind", "name", haskell_binding},
                {"newtype", "name", named_declaration<NodeKind::Type, ChildScope::Unchanged>},
                {"data_type", "name", named_declaration<NodeKind::Type, ChildScope::Unchanged>},
                {"type_synomym", "name", named_declaration<NodeKind::Type, ChildScope::Unchanged>}},
      .kinds_read = {"comment"},
      .fields_read = {"name"},
  };
  return table;
}

}  // namespace parser
