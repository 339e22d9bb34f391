// The Bash walker table: function definitions and commands. Every command
// is a call named by its command word (source and . included); a sourced
// file named by a plain word (`. ./lib/common.sh`, git's `. git-sh-setup`)
// is also an import: the functions it defines are the sourcing script's.
#include <string>
#include <string_view>

#include "parse/declaration_handlers.h"
#include "parse/syntax_readers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

void bash_function(Walk& walk, TSNode node) { scoped_entity(walk, node, NodeKind::Function); }

// The file `source f` or `. f` reads, when a plain word names it (no
// expansion, no quoting the walk would have to work out).
void record_sourced_file(Walk& walk, TSNode command) {
  const uint32_t count = ts_node_named_child_count(command);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode argument = ts_node_named_child(command, i);
    if (std::string_view(ts_node_type(argument)) == "command_name") continue;
    if (std::string_view(ts_node_type(argument)) != "word") return;
    std::string path = node_text(argument, walk.source());
    if (!path.empty() && path.find_first_of("$`*?[~\\") == std::string::npos) walk.out().imports.push_back(path);
    return;
  }
}

void bash_command(Walk& walk, TSNode node) {
  ParsedCall call;
  call.caller = walk.caller();
  call.callee = node_text(child_by_field(node, "name"), walk.source());
  // Command words are not argument expressions: the arguments stay empty.
  call.line = ts_node_start_point(node).row + 1;
  const bool sources = call.callee == "source" || call.callee == ".";
  walk.add_call(std::move(call));
  if (sources) record_sourced_file(walk, node);
}

}  // namespace

const WalkerTable& bash_walker_table() {
  static const WalkerTable table{
      .rules = {{"function_definition", "name", bash_function}, {"command", "name", bash_command}},
      .kinds_read = {"command_name", "word"},
  };
  return table;
}

}  // namespace parser
