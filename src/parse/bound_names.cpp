// collect_bound_names; see bound_names.h.
#include "parse/bound_names.h"

#include <unordered_map>

#include "parse/syntax_readers.h"

namespace parser {
namespace {

// How a node of a target binds names.
enum class Binds : unsigned char {
  Name,       // the node is the bound identifier
  Children,   // every named child binds, in turn
  NotTypes,   // every named child but those in the field "type"
  NameField,  // the children in the field "name"
  LeftField,  // the children in the field "left" (a pattern with a default)
  ValueField, // the children in the field "value" (`key: local` of a pattern)
  Pattern,    // the field "pattern", else "name" (TypeScript parameters)
};

const std::unordered_map<std::string_view, Binds>& rules() {
  static const std::unordered_map<std::string_view, Binds> table = {
      {"identifier", Binds::Name},
      {"shorthand_property_identifier_pattern", Binds::Name},
      {"pattern_list", Binds::Children},
      {"tuple_pattern", Binds::Children},
      {"list_pattern", Binds::Children},
      {"list_splat_pattern", Binds::Children},
      {"dictionary_splat_pattern", Binds::Children},
      {"parameters", Binds::Children},
      {"lambda_parameters", Binds::Children},
      {"as_pattern_target", Binds::Children},
      {"expression_list", Binds::Children},
      {"parameter_list", Binds::Children},
      {"formal_parameters", Binds::Children},
      {"array_pattern", Binds::Children},
      {"object_pattern", Binds::Children},
      {"rest_pattern", Binds::Children},
      {"typed_parameter", Binds::NotTypes},
      {"default_parameter", Binds::NameField},
      {"typed_default_parameter", Binds::NameField},
      {"parameter_declaration", Binds::NameField},
      {"variadic_parameter_declaration", Binds::NameField},
      {"named_expression", Binds::NameField},
      {"assignment_pattern", Binds::LeftField},
      {"object_assignment_pattern", Binds::LeftField},
      {"pair_pattern", Binds::ValueField},
      {"required_parameter", Binds::Pattern},
      {"optional_parameter", Binds::Pattern},
      // Rust's patterns: `&(ref a, mut b)`, `Point { x, y: py, .. }`,
      // `Some(v)`, `[first, rest @ ..]` (a variant's or struct's path is
      // its "type", no name bound).
      {"reference_pattern", Binds::Children},
      {"ref_pattern", Binds::Children},
      {"mut_pattern", Binds::Children},
      {"slice_pattern", Binds::Children},
      {"captured_pattern", Binds::Children},
      {"tuple_struct_pattern", Binds::NotTypes},
      {"struct_pattern", Binds::NotTypes},
      {"field_pattern", Binds::Pattern},
      {"shorthand_field_identifier", Binds::Name},
  };
  return table;
}

}  // namespace

void collect_bound_names(TSNode target, std::string_view source, std::vector<std::string>& out) {
  std::vector<TSNode> stack{target};
  std::vector<TSNode> children;
  while (!stack.empty()) {
    TSNode node = stack.back();
    stack.pop_back();
    if (ts_node_is_null(node)) continue;
    auto rule = rules().find(ts_node_type(node));
    if (rule == rules().end()) continue;
    children.clear();
    uint32_t count = ts_node_child_count(node);
    auto in_field = [&](std::string_view field) {
      for (uint32_t i = 0; i < count; ++i)
        if (const char* name = ts_node_field_name_for_child(node, i); name && field == name)
          children.push_back(ts_node_child(node, i));
    };
    switch (rule->second) {
      case Binds::Name: out.push_back(node_text(node, source)); continue;
      case Binds::Children:
        for (uint32_t i = 0; i < ts_node_named_child_count(node); ++i) children.push_back(ts_node_named_child(node, i));
        break;
      case Binds::NotTypes:
        for (uint32_t i = 0; i < count; ++i) {
          const char* name = ts_node_field_name_for_child(node, i);
          if (name && std::string_view(name) == "type") continue;
          if (TSNode child = ts_node_child(node, i); ts_node_is_named(child)) children.push_back(child);
        }
        break;
      case Binds::NameField: in_field("name"); break;
      case Binds::LeftField: in_field("left"); break;
      case Binds::ValueField: in_field("value"); break;
      case Binds::Pattern:
        in_field("pattern");
        if (children.empty()) in_field("name");
        break;
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

}  // namespace parser
