// The Julia walker table: using and import statements, modules as CLASS
// entities, functions and macros (METHOD inside a module or function),
// struct and abstract type definitions as STRUCT entities, and calls whose
// callee is a plain identifier.
#include <optional>
#include <string>
#include <string_view>

#include "parse/declaration_handlers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

bool is_kind(TSNode node, std::string_view kind) { return kind == ts_node_type(node); }

// The identifier that a call_expression starts with, if it starts with one
// (foo(x) gives foo; Base.println(x) gives nothing).
std::optional<TSNode> leading_identifier(TSNode call) {
  if (!is_kind(call, "call_expression") || ts_node_child_count(call) == 0) return std::nullopt;
  TSNode first = ts_node_child(call, 0);
  if (!is_kind(first, "identifier")) return std::nullopt;
  return first;
}

// (The head of a definition, `function run()`'s `run()`, is a call to the
// grammar: it names what is defined and calls nothing, or every function
// would call itself.)
// The head of a short-form definition, `size(s) = length(s)`: the call
// on the left of the assignment, inside `where` and a declared result
// type when it has them (`f(x::T)::T where T = x`). None when the left is
// no call (`x = f(y)`, `a[i] = v`).
std::optional<TSNode> short_definition_head(TSNode assignment) {
  if (ts_node_named_child_count(assignment) == 0) return std::nullopt;
  TSNode left = ts_node_named_child(assignment, 0);
  while ((is_kind(left, "where_expression") || is_kind(left, "typed_expression")) && ts_node_named_child_count(left) > 0)
    left = ts_node_named_child(left, 0);
  if (!leading_identifier(left)) return std::nullopt;
  return left;
}

bool is_definition_head(TSNode call) {
  for (TSNode up = ts_node_parent(call); !ts_node_is_null(up); up = ts_node_parent(up)) {
    if (is_kind(up, "signature")) return true;
    if (is_kind(up, "assignment")) {
      std::optional<TSNode> head = short_definition_head(up);
      return head && ts_node_eq(*head, call);
    }
    if (!is_kind(up, "where_expression") && !is_kind(up, "typed_expression")) return false;
  }
  return false;
}

void julia_call(Walk& walk, TSNode node) {
  if (is_definition_head(node)) return;
  if (auto callee = leading_identifier(node)) record_call(walk, node, node_text(*callee, walk.source()));
}

// `size(s) = length(s)` defines a function as `function size(s) ... end`
// does; any other assignment is an ordinary node.
void julia_assignment(Walk& walk, TSNode node) {
  std::optional<TSNode> head = short_definition_head(node);
  if (!head) return;
  record_declaration(walk, node, node_text(*leading_identifier(*head), walk.source()), callable_kind(walk),
                     ChildScope::Declaration);
}

// The name in a signature: its first child that is an identifier, or a call
// that starts with one.
std::string signature_name(TSNode signature, std::string_view source) {
  uint32_t count = ts_node_child_count(signature);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(signature, i);
    if (is_kind(child, "identifier")) return node_text(child, source);
    if (auto name = leading_identifier(child)) return node_text(*name, source);
  }
  return {};
}

void julia_function(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string name;
  uint32_t count = ts_node_child_count(node);
  for (uint32_t i = 0; i < count && name.empty(); ++i) {
    TSNode child = ts_node_child(node, i);
    if (is_kind(child, "signature")) name = signature_name(child, source);
    else if (auto callee = leading_identifier(child)) name = node_text(*callee, source);
  }
  record_declaration(walk, node, std::move(name), callable_kind(walk), ChildScope::Declaration);
}

// The name in a type head: its first identifier, or the callee text of its
// first call.
std::string type_head_name(TSNode head, std::string_view source) {
  uint32_t count = ts_node_child_count(head);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(head, i);
    if (is_kind(child, "identifier")) return node_text(child, source);
    if (is_kind(child, "call_expression"))
      return ts_node_child_count(child) ? node_text(ts_node_child(child, 0), source) : std::string();
  }
  return {};
}

void julia_struct(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string name;
  uint32_t count = ts_node_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(node, i);
    if (is_kind(child, "type_head")) {
      name = type_head_name(child, source);
      break;
    }
    if (is_kind(child, "identifier")) {
      name = node_text(child, source);
      break;
    }
  }
  record_declaration(walk, node, std::move(name), NodeKind::Struct, ChildScope::Declaration);
}

}  // namespace

const WalkerTable& julia_walker_table() {
  static const WalkerTable table{
      .rules = {{"using_statement", "", node_text_import},
                {"import_statement", "", node_text_import},
                {"call_expression", "", julia_call},
                {"assignment", "", julia_assignment},
                {"module_definition", "name", named_declaration<NodeKind::Class>},
                {"function_definition", "", julia_function},
                {"macro_definition", "", julia_function},
                {"struct_definition", "", julia_struct},
                {"abstract_definition", "", julia_struct}},
      .kinds_read = {"identifier", "signature", "type_head", "where_expression", "typed_expression"},
      .fields_read = {"name"},
  };
  return table;
}

}  // namespace parser
