// The Haskell walker table: import declarations, functions (a where-bound
// function inside another is a METHOD of it) and data and newtype
// declarations as TYPE entities.
#include "parse/declaration_handlers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

void haskell_import(Walk& walk, TSNode node) {
  // The import keyword is an anonymous node of the same kind name; only the
  // declaration itself is an import.
  if (ts_node_is_named(node)) node_text_import(walk, node);
}

}  // namespace

const WalkerTable& haskell_walker_table() {
  static const WalkerTable table{
      .rules = {{"import", "", haskell_import},
                {"function", "name", named_callable<>},
                {"newtype", "name", named_declaration<NodeKind::Type, ChildScope::Unchanged>},
                {"data_type", "name", named_declaration<NodeKind::Type, ChildScope::Unchanged>}},
      .fields_read = {"name"},
  };
  return table;
}

}  // namespace parser
