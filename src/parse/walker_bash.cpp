// The Bash walker table: function definitions and commands. Every command
// is a call named by its command word (source and . included: a sourced
// script is not followed, so it records no import).
#include <string>

#include "parse/declaration_handlers.h"
#include "parse/syntax_readers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

void bash_function(Walk& walk, TSNode node) { scoped_entity(walk, node, NodeKind::Function); }

void bash_command(Walk& walk, TSNode node) {
  ParsedCall call;
  call.caller = walk.caller();
  call.callee = node_text(child_by_field(node, "name"), walk.source());
  // Command words are not argument expressions: the arguments stay empty.
  call.line = ts_node_start_point(node).row + 1;
  walk.add_call(std::move(call));
}

}  // namespace

const WalkerTable& bash_walker_table() {
  static const WalkerTable table{
      .rules = {{"function_definition", "name", bash_function}, {"command", "name", bash_command}},
  };
  return table;
}

}  // namespace parser
