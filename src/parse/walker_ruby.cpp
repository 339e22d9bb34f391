// The Ruby walker table: classes and modules (both CLASS entities), methods
// and singleton methods with their plain parameters, require calls as
// imports and every other call.
#include <string>
#include <string_view>

#include "parse/declaration_handlers.h"
#include "parse/syntax_readers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

void ruby_scope_type(Walk& walk, TSNode node) { scoped_entity(walk, node, NodeKind::Class); }

// Identifiers, optional and splat parameters; keyword, block, double-splat
// and destructuring parameters carry no name a caller passes positionally.
std::vector<ParsedParameter> ruby_parameters(TSNode method, std::string_view source) {
  std::vector<ParsedParameter> parameters;
  TSNode list = child_by_field(method, "parameters");
  if (ts_node_is_null(list)) return parameters;
  uint32_t count = ts_node_child_count(list);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(list, i);
    std::string_view kind = ts_node_type(child);
    ParsedParameter p;
    if (kind == "identifier") p.name = node_text(child, source);
    else if (kind == "optional_parameter") p.name = field_text(child, "name", source).value_or(node_text(child, source));
    else if (kind == "splat_parameter") p.name = "*" + field_text(child, "name", source).value_or("");
    else continue;
    p.start_col = ts_node_start_point(child).column;
    p.end_col = ts_node_end_point(child).column;
    parameters.push_back(std::move(p));
  }
  return parameters;
}

void ruby_method(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  ParsedEntity e = entity_at(walk, node, name, walk.scope() ? NodeKind::Method : NodeKind::Function);
  e.parameters = ruby_parameters(node, walk.source());
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, name);
}

void ruby_call(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string method = node_text(child_by_field(node, "method"), source);
  if (method == "require" || method == "require_relative") {
    walk.out().imports.push_back(node_text(node, source));
    walk.skip_children();
    return;
  }
  ParsedCall call;
  call.caller = walk.caller();
  std::optional<std::string> receiver = field_text(node, "receiver", source);
  call.callee = receiver ? *receiver + "." + method : method;
  call.arguments = call_arguments(node, source);
  call.line = ts_node_start_point(node).row + 1;
  walk.out().calls.push_back(std::move(call));
}

}  // namespace

const WalkerTable& ruby_walker_table() {
  static const WalkerTable table{
      .rules = {{"class", "name", ruby_scope_type},
                {"module", "name", ruby_scope_type},
                {"method", "name", ruby_method},
                {"singleton_method", "name", ruby_method},
                {"call", "method", ruby_call}},
      .kinds_read = {"identifier", "optional_parameter", "splat_parameter", "argument_list"},
      .fields_read = {"parameters", "receiver", "arguments"},
  };
  return table;
}

}  // namespace parser
