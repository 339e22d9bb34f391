// The Lua walker table: function declarations and functions assigned to a
// name (METHOD inside another function), calls named by their "name"
// field, require calls as imports of the module name, the names a file
// binds to a required module (`local tablex = require 'pl.tablex'`) or to
// one of its functions (`local copy = tablex.copy`), and a function's
// parameters and locals, which a call by their name runs (no function of
// the project).
#include <cctype>
#include <string>
#include <string_view>

#include "parse/call_rules.h"
#include "parse/declaration_handlers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

std::string_view kind_of(TSNode node) { return ts_node_is_null(node) ? std::string_view() : ts_node_type(node); }

// The module of require "socket" or require('socket'): socket; "" for any
// other node, or a module name the code computes.
std::string required_module(TSNode call, std::string_view source) {
  if (kind_of(call) != "function_call" || node_text(child_by_field(call, "name"), source) != "require") return {};
  TSNode arguments = child_by_field(call, "arguments");
  if (ts_node_is_null(arguments)) return {};
  uint32_t count = ts_node_named_child_count(arguments);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode argument = ts_node_named_child(arguments, i);
    if (kind_of(argument) != "string") continue;
    std::string text = node_text(argument, source);
    std::string_view module = text;
    while (!module.empty() && (module.front() == '"' || module.front() == '\'')) module.remove_prefix(1);
    while (!module.empty() && (module.back() == '"' || module.back() == '\'')) module.remove_suffix(1);
    return std::string(module);
  }
  return {};
}

// The head of a function declared `local`, as written from `from` to the
// end of the function's parameter list (`local function f(a, b)`, `local f
// = function(a, b)`): the stored signature, which tells the function is
// its file's alone.
std::string local_head(Walk& walk, TSNode from, TSNode function) {
  TSNode parameters = child_by_field(function, "parameters");
  const uint32_t end = ts_node_is_null(parameters) ? ts_node_end_byte(from) : ts_node_end_byte(parameters);
  const std::string_view source = walk.source();
  std::string head(source.substr(ts_node_start_byte(from), end - ts_node_start_byte(from)));
  for (char& c : head)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return head;
}

// `function M.f()` and `local function f()`; the second is the file's alone.
void lua_function_declaration(Walk& walk, TSNode node) {
  const std::size_t at = walk.out().entities.size();
  const bool local = ts_node_child_count(node) > 0 && kind_of(ts_node_child(node, 0)) == "local";
  if (!local) {
    named_callable<>(walk, node);
    return;
  }
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  if (name.empty()) return;
  walk.out().entities.push_back(entity_at(walk, node, name, callable_kind(walk)));
  walk.out().entities[at].signature = local_head(walk, node, node);
  walk.walk_children_with_scope(node, std::move(name));
}

void lua_call(Walk& walk, TSNode node) {
  std::string callee = node_text(child_by_field(node, "name"), walk.source());
  bool is_require = callee == "require";
  record_call(walk, node, std::move(callee));
  if (!is_require) return;
  if (std::string module = required_module(node, walk.source()); !module.empty())
    walk.out().imports.push_back(std::move(module));
}

// The module a name of the file's top level is bound to by an earlier
// `local m = require 'm'`, or nullptr.
const ImportBinding* module_bound_to(Walk& walk, std::string_view name) {
  if (!walk.out().bindings) return nullptr;
  for (auto binding = walk.out().bindings->rbegin(); binding != walk.out().bindings->rend(); ++binding)
    if (binding->local == name) return binding->member.empty() ? &*binding : nullptr;
  return nullptr;
}

// What `name = value` binds of a required module: the module itself
// (`require 'pl.tablex'`, wherever the file requires it: a module is the
// same table in every function), or one of its members
// (`require('pl.utils').assert_arg`, `utils.assert_arg` of a name bound to
// the module at the file's level and no local or parameter of that name
// seen above). A member bound inside a function (`local quote =
// tools.quote`) is that function's name, seen by its own calls and those
// of the functions nested in it.
bool bind_module_value(Walk& walk, std::string name, TSNode value) {
  std::string_view source = walk.source();
  if (std::string module = required_module(value, source); !module.empty()) {
    if (walk.out().bindings) walk.out().bindings->push_back({std::move(name), std::move(module), "", false, false});
    return true;
  }
  if (kind_of(value) != "dot_index_expression") return false;
  TSNode table = child_by_field(value, "table");
  std::string member = node_text(child_by_field(value, "field"), source);
  std::string module = required_module(table, source);
  if (module.empty() && kind_of(table) == "identifier") {
    std::string table_name = node_text(table, source);
    if (const ImportBinding* bound = module_bound_to(walk, table_name);
        bound != nullptr && (!walk.scope() || walk.locals_named(table_name).empty()))
      module = bound->module;
  }
  if (module.empty() || member.empty()) return false;
  ImportBinding binding{std::move(name), module, std::move(member), false, false};
  if (!walk.scope()) {
    if (walk.out().bindings) walk.out().bindings->push_back(std::move(binding));
    return true;
  }
  if (!walk.out().scoped_imports) return false;
  ScopedImport scoped{std::move(module), *walk.scope(), ts_node_start_point(value).row + 1, 0, {}};
  scoped.bindings.push_back(std::move(binding));
  walk.out().scoped_imports->push_back(std::move(scoped));
  return true;
}

// Whether the file writes `name.__index = name`: a table that serves as
// the metatable of its objects and hands them its functions.
bool indexes_itself(std::string_view source, std::string_view name) {
  const std::string field = std::string(name) + ".__index";
  for (std::size_t at = source.find(field); at != std::string_view::npos; at = source.find(field, at + 1)) {
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(source[at - 1])) || source[at - 1] == '_' ||
                   source[at - 1] == '.'))
      continue;
    std::size_t next = source.find_first_not_of(" \t", at + field.size());
    if (next == std::string_view::npos || source[next] != '=' || source.substr(next, 2) == "==") continue;
    next = source.find_first_not_of(" \t", next + 1);
    if (next == std::string_view::npos || source.substr(next, name.size()) != name) continue;
    const std::size_t after = next + name.size();
    if (after < source.size() && (std::isalnum(static_cast<unsigned char>(source[after])) || source[after] == '_' ||
                                  source[after] == '.' || source[after] == ':' || source[after] == '('))
      continue;
    return true;
  }
  return false;
}

// The table whose functions an object made by `setmetatable(o, {__index =
// C})`, or by `setmetatable(o, C)` in a file that writes `C.__index = C`,
// reads where it has none of its own: "C". "" for any other value (a
// metatable of no plain name, an `__index` function).
std::string metatable_index(TSNode value, std::string_view source) {
  if (kind_of(value) != "function_call" || node_text(child_by_field(value, "name"), source) != "setmetatable")
    return {};
  TSNode arguments = child_by_field(value, "arguments");
  if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 2) return {};
  TSNode metatable = ts_node_named_child(arguments, 1);
  if (kind_of(metatable) == "identifier") {
    std::string name = node_text(metatable, source);
    return indexes_itself(source, name) ? name : std::string();
  }
  if (kind_of(metatable) != "table_constructor") return {};
  const uint32_t count = ts_node_named_child_count(metatable);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode field = ts_node_named_child(metatable, i);
    if (kind_of(field) != "field" || node_text(child_by_field(field, "name"), source) != "__index") continue;
    TSNode index = child_by_field(field, "value");
    return kind_of(index) == "identifier" ? node_text(index, source) : std::string();
  }
  return {};
}

// What the linker reads of a local's value: the table a made object
// indexes (metatable_index), or a table function of the file it holds
// (`_M.escape` after kLuaFunctionAlias) for a bare call of the local to
// run. The local holds what the field held when it was bound: a function
// declared above it (`local spy_revert = s.revert` before `s.revert =
// function` keeps the earlier value, which is no function of this file).
std::string local_value_type(Walk& walk, TSNode value) {
  const std::string_view source = walk.source();
  if (kind_of(value) == "dot_index_expression" && kind_of(child_by_field(value, "table")) == "identifier" &&
      kind_of(child_by_field(value, "field")) == "identifier") {
    const std::string held = node_text(value, source);
    const std::string as_method = node_text(child_by_field(value, "table"), source) + ":" +
                                  node_text(child_by_field(value, "field"), source);
    for (const ParsedEntity& e : walk.out().entities)
      if (e.name == held || e.name == as_method) return std::string(kLuaFunctionAlias) + e.name;
    return {};
  }
  return metatable_index(value, source);
}

// `local a, b = x, y` and `a = x`: a name bound to a required module, or
// at the top level to a member of one, is an import binding; any other
// `local` name is a local of its function or of the file (`local gsub =
// string.gsub`, `local Parser = class()`), which no other file sees: a
// call by that name runs what the file put there, never another file's
// function named so. (A function value is a definition of its own:
// lua_assigned_function names it.)
void lua_assignment(Walk& walk, TSNode node) {
  const bool local = kind_of(ts_node_parent(node)) == "variable_declaration";
  TSNode variables{}, values{};
  const uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_named_child(node, i);
    if (kind_of(child) == "variable_list") variables = child;
    else if (kind_of(child) == "expression_list") values = child;
  }
  if (ts_node_is_null(variables)) return;
  const uint32_t names = ts_node_named_child_count(variables);
  const uint32_t value_count = ts_node_is_null(values) ? 0 : ts_node_named_child_count(values);
  for (uint32_t i = 0; i < names; ++i) {
    TSNode variable = ts_node_named_child(variables, i);
    if (kind_of(variable) != "identifier") continue;
    TSNode value = i < value_count ? ts_node_named_child(values, i) : TSNode{};
    std::string name = node_text(variable, walk.source());
    if (!ts_node_is_null(value) && bind_module_value(walk, name, value)) continue;
    if (local && kind_of(value) != "function_definition")
      walk.bind_local(std::move(name), variable, local_value_type(walk, value));
  }
}

// `local x` with no value.
void lua_declaration(Walk& walk, TSNode node) {
  const uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode list = ts_node_named_child(node, i);
    if (kind_of(list) != "variable_list") continue;
    const uint32_t names = ts_node_named_child_count(list);
    for (uint32_t j = 0; j < names; ++j)
      if (TSNode name = ts_node_named_child(list, j); kind_of(name) == "identifier")
        walk.bind_local(node_text(name, walk.source()), name);
  }
}

// A function's parameters (`callback` of `function M.each(t, callback)`)
// are values the caller hands in: a call of one runs no function of the
// project named so. The parameters of a function of no name (an argument
// `function(x) ... end`) are the enclosing function's locals.
void lua_parameters(Walk& walk, TSNode node) {
  const uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < count; ++i)
    if (TSNode name = ts_node_named_child(node, i); kind_of(name) == "identifier")
      walk.bind_local(node_text(name, walk.source()), name);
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
    // A field is no variable: a bare `type(v)` beside `{ type = function(self) }`
    // is the global's, never the field's.
    walk.out().entities.back().property_only = true;
    // (Its head as written, `type = function(self)`, marks it so for other
    // files' calls, whose linker cannot see this file.)
    walk.out().entities.back().signature = local_head(walk, values, node);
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
  if (TSNode declaration = ts_node_parent(statement); kind_of(declaration) == "variable_declaration")
    walk.out().entities.back().signature = local_head(walk, declaration, node);
  walk.walk_children_with_scope(node, std::move(name));
}

}  // namespace

const WalkerTable& lua_walker_table() {
  static const WalkerTable table{
      .rules = {{"function_call", "name", lua_call},
                {"function_declaration", "name", lua_function_declaration},
                {"function_definition", "", lua_assigned_function},
                {"assignment_statement", "", lua_assignment},
                {"variable_declaration", "", lua_declaration},
                {"parameters", "", lua_parameters}},
      .kinds_read = {"string", "expression_list", "assignment_statement", "variable_list", "field", "identifier",
                     "variable_declaration", "dot_index_expression", "function_definition", "table_constructor"},
      .fields_read = {"name", "arguments", "table", "field", "parameters", "value"},
  };
  return table;
}

}  // namespace parser
