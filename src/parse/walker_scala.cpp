// The Scala walker table: import declarations; classes, traits and objects
// as CLASS entities, enums, and functions (METHOD inside any of them).
#include "parse/declaration_handlers.h"
#include "parse/walkers.h"

namespace parser {

const WalkerTable& scala_walker_table() {
  static const WalkerTable table{
      .rules = {{"import_declaration", "", node_text_import},
                {"class_definition", "name", named_declaration<NodeKind::Class>},
                {"trait_definition", "name", named_declaration<NodeKind::Class>},
                {"object_definition", "name", named_declaration<NodeKind::Class>},
                {"enum_definition", "name", named_declaration<NodeKind::Enum>},
                {"function_definition", "name", named_callable<>},
                {"function_declaration", "name", named_callable<>}},
      .fields_read = {"name"},
  };
  return table;
}

}  // namespace parser
