// The Dart walker table: import and export directives; classes and
// extensions as CLASS entities, enums, and function signatures (METHOD
// inside a class or extension).
//
// In the pinned grammar a class is a class_definition, and a function or
// method is a function_signature (inside a method_signature for methods)
// followed by its body as a sibling; there are no method_declaration or
// function_declaration nodes, so the signature is the one declaration row.
#include "parse/declaration_handlers.h"
#include "parse/walkers.h"

namespace parser {

const WalkerTable& dart_walker_table() {
  static const WalkerTable table{
      .rules = {{"import_or_export", "", node_text_import},
                {"class_definition", "name", named_declaration<NodeKind::Class>},
                {"extension_declaration", "name", named_declaration<NodeKind::Class>},
                {"enum_declaration", "name", named_declaration<NodeKind::Enum, ChildScope::Unchanged>},
                {"function_signature", "name", named_callable<ChildScope::Unchanged>}},
      .fields_read = {"name"},
  };
  return table;
}

}  // namespace parser
