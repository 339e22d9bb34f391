// The Lua walker table: function declarations and functions assigned to a
// name (METHOD inside another function), calls named by their "name"
// field, and require calls as imports of the module name.
#include <string>
#include <string_view>

#include "parse/declaration_handlers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

// require "socket" and require('socket') both import socket.
void record_require(Walk& walk, TSNode call) {
  TSNode arguments = child_by_field(call, "arguments");
  if (ts_node_is_null(arguments)) return;
  uint32_t count = ts_node_named_child_count(arguments);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode argument = ts_node_named_child(arguments, i);
    if (std::string_view(ts_node_type(argument)) != "string") continue;
    std::string text = node_text(argument, walk.source());
    std::string_view module = text;
    while (!module.empty() && (module.front() == '"' || module.front() == '\'')) module.remove_prefix(1);
    while (!module.empty() && (module.back() == '"' || module.back() == '\'')) module.remove_suffix(1);
    if (!module.empty()) walk.out().imports.emplace_back(module);
    return;
  }
}

void lua_call(Walk& walk, TSNode node) {
  std::string callee = node_text(child_by_field(node, "name"), walk.source());
  bool is_require = callee == "require";
  record_call(walk, node, std::move(callee));
  if (is_require) record_require(walk, node);
}

// `local new = function(text) ... end` and `M.parse = function(s) ... end`
// define a function as surely as `function M.parse(s)` does: the function
// takes the name it is assigned to (the variable at its place in the list,
// `a, b = f1, f2` included). A function passed as an argument or stored at a
// computed key (`t[k] = function`, `{ [k] = function }`) has no name of its own.
void lua_assigned_function(Walk& walk, TSNode node) {
  TSNode values = ts_node_parent(node);
  // `{ warning = function(self, msg) ... end }`: a table's named field is
  // the function's name, as a module table's methods are written.
  if (!ts_node_is_null(values) && std::string_view(ts_node_type(values)) == "field") {
    TSNode key = child_by_field(values, "name");
    // `[k] = function` keys the function by k's value, not by the name k.
    const bool computed = ts_node_child_count(values) > 0 && std::string_view(ts_node_type(ts_node_child(values, 0))) == "[";
    if (computed || ts_node_is_null(key) || std::string_view(ts_node_type(key)) != "identifier") return;
    std::string name = node_text(key, walk.source());
    walk.out().entities.push_back(entity_at(walk, node, name, callable_kind(walk)));
    walk.walk_children_with_scope(node, std::move(name));
    return;
  }
  TSNode statement = ts_node_is_null(values) ? values : ts_node_parent(values);
  if (ts_node_is_null(statement) || std::string_view(ts_node_type(values)) != "expression_list" ||
      std::string_view(ts_node_type(statement)) != "assignment_statement")
    return;
  uint32_t at = 0;
  const uint32_t value_count = ts_node_named_child_count(values);
  while (at < value_count && !ts_node_eq(ts_node_named_child(values, at), node)) ++at;
  TSNode variables{};
  const uint32_t count = ts_node_named_child_count(statement);
  for (uint32_t i = 0; i < count; ++i)
    if (std::string_view(ts_node_type(ts_node_named_child(statement, i))) == "variable_list")
      variables = ts_node_named_child(statement, i);
  if (ts_node_is_null(variables) || at >= ts_node_named_child_count(variables)) return;
  std::string name = node_text(ts_node_named_child(variables, at), walk.source());
  walk.out().entities.push_back(entity_at(walk, node, name, callable_kind(walk)));
  walk.walk_children_with_scope(node, std::move(name));
}

}  // namespace

const WalkerTable& lua_walker_table() {
  static const WalkerTable table{
      .rules = {{"function_call", "name", lua_call},
                {"function_declaration", "name", named_callable<>},
                {"function_definition", "", lua_assigned_function}},
      .kinds_read = {"string", "expression_list", "assignment_statement", "variable_list", "field", "identifier"},
      .fields_read = {"name", "arguments"},
  };
  return table;
}

}  // namespace parser
