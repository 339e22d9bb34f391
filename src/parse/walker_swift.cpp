// The Swift walker table: import declarations; classes, actors, extensions
// and protocols as CLASS entities, structs as STRUCT and enums as ENUM; and
// functions (METHOD inside any of them).
//
// The pinned grammar writes class, struct, enum, actor and extension alike
// as class_declaration and tells them apart by its declaration_kind keyword;
// a protocol's requirements are protocol_function_declaration nodes.
#include <string_view>

#include "parse/declaration_handlers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

NodeKind type_declaration_kind(TSNode node) {
  TSNode keyword = child_by_field(node, "declaration_kind");
  std::string_view kind = ts_node_is_null(keyword) ? "" : ts_node_type(keyword);
  if (kind == "struct") return NodeKind::Struct;
  if (kind == "enum") return NodeKind::Enum;
  return NodeKind::Class;
}

void swift_type(Walk& walk, TSNode node) {
  record_declaration(walk, node, node_text(child_by_field(node, "name"), walk.source()),
                     type_declaration_kind(node), ChildScope::Declaration);
}

}  // namespace

const WalkerTable& swift_walker_table() {
  static const WalkerTable table{
      .rules = {{"import_declaration", "", node_text_import},
                {"function_declaration", "name", named_callable<>},
                {"protocol_function_declaration", "name", named_callable<>},
                {"class_declaration", "name", swift_type},
                {"protocol_declaration", "name", named_declaration<NodeKind::Class>}},
      .kinds_read = {"struct", "enum"},
      .fields_read = {"name", "declaration_kind"},
  };
  return table;
}

}  // namespace parser
