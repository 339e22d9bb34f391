// Handlers shared by the small declaration walkers (Haskell, Julia, Elixir,
// Swift, Lua, Dart, Scala, Zig): they record a declaration as an entity with
// default fields, an import as node text, and a call with the scope as
// caller. The kind and whether the children get the declaration's name as
// scope are template arguments, so a table row stays one line of data.
#pragma once

#include <string>

#include "parse/syntax_readers.h"
#include "parse/walker.h"

namespace parser {

enum class ChildScope : bool { Unchanged, Declaration };

// A function-like declaration is a METHOD inside any scope, else a FUNCTION.
inline NodeKind callable_kind(const Walk& walk) { return walk.scope() ? NodeKind::Method : NodeKind::Function; }

// Appends the entity `name` of `kind` at `node`; with ChildScope::Declaration
// the node's children are then walked with `name` as their scope. An empty
// name (a MISSING node of error recovery) gives no entity, like no name.
inline bool record_declaration(Walk& walk, TSNode node, std::string name, NodeKind kind, ChildScope scope) {
  if (name.empty()) return false;
  walk.out().entities.push_back(entity_at(walk, node, name, kind));
  if (scope == ChildScope::Declaration) walk.walk_children_with_scope(node, std::move(name));
  return true;
}

// The entity of `kind` named by the node's "name" field, its children then
// walked with that name as scope. Unlike record_declaration an empty name
// still gives an entity: the walkers of the first languages record it so.
inline void scoped_entity(Walk& walk, TSNode node, NodeKind kind) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  walk.out().entities.push_back(entity_at(walk, node, name, kind));
  walk.walk_children_with_scope(node, std::move(name));
}

// A declaration named by its "name" field (the table row requires it).
template <NodeKind Kind, ChildScope Scope = ChildScope::Declaration>
void named_declaration(Walk& walk, TSNode node) {
  record_declaration(walk, node, node_text(child_by_field(node, "name"), walk.source()), Kind, Scope);
}

// A function-like declaration named by its "name" field; METHOD or FUNCTION
// by scope.
template <ChildScope Scope = ChildScope::Declaration>
void named_callable(Walk& walk, TSNode node) {
  record_declaration(walk, node, node_text(child_by_field(node, "name"), walk.source()), callable_kind(walk),
                     Scope);
}

// Gives the entity the columns of `node`, for walkers that report them.
inline void set_columns(ParsedEntity& e, TSNode node) {
  e.start_col = ts_node_start_point(node).column;
  e.end_col = ts_node_end_point(node).column;
}

inline void node_text_import(Walk& walk, TSNode node) {
  walk.out().imports.push_back(node_text(node, walk.source()));
}

// A call from the current scope (or the display path) to `callee`.
inline void record_call(Walk& walk, TSNode node, std::string callee) {
  ParsedCall call;
  call.caller = walk.caller();
  call.callee = std::move(callee);
  call.arguments = call_arguments(node, walk.source());
  call.line = ts_node_start_point(node).row + 1;
  walk.add_call(std::move(call));
}

}  // namespace parser
