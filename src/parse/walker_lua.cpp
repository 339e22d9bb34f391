// The Lua walker table: function declarations (METHOD inside another
// function), calls named by their "name" field, and require calls as
// imports of the module name.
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

}  // namespace

const WalkerTable& lua_walker_table() {
  static const WalkerTable table{
      .rules = {{"function_call", "name", lua_call},
                {"function_declaration", "name", named_callable<>}},
      .kinds_read = {"string"},
      .fields_read = {"name", "arguments"},
  };
  return table;
}

}  // namespace parser
