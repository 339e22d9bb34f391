// Object literals bound to a name; see object_literal_holders.h.
#include "parse/object_literal_holders.h"

#include <vector>

#include <tree_sitter/api.h>

#include "parse/cfg/fresh_parse.h"

namespace parser {
namespace {

std::string_view type_of(TSNode node) { return ts_node_type(node); }

std::string text_of(TSNode node, std::string_view source) {
  const std::uint32_t start = ts_node_start_byte(node), end = ts_node_end_byte(node);
  if (start > end || end > source.size()) return {};
  return std::string(source.substr(start, end - start));
}

// The name an object literal is bound to, through the wrappers a typed
// binding puts around it (`{..} as const`, `{..} satisfies T`, `({..})`).
std::string bound_name(TSNode object, std::string_view source) {
  TSNode around = ts_node_parent(object);
  while (!ts_node_is_null(around) &&
         (type_of(around) == "parenthesized_expression" || type_of(around) == "as_expression" ||
          type_of(around) == "satisfies_expression" || type_of(around) == "non_null_expression"))
    around = ts_node_parent(around);
  if (ts_node_is_null(around)) return {};
  const bool declared = type_of(around) == "variable_declarator";
  if (!declared && type_of(around) != "assignment_expression") return {};
  const TSNode name = declared ? ts_node_child_by_field_name(around, "name", 4)
                               : ts_node_child_by_field_name(around, "left", 4);
  if (ts_node_is_null(name) || type_of(name) != "identifier") return {};
  return text_of(name, source);
}

bool is_function_value(TSNode value) {
  const std::string_view type = type_of(value);
  return type == "arrow_function" || type == "function_expression" || type == "function" ||
         type == "generator_function";
}

// The literal's own functions by their rows, when it is bound to a name.
void collect_literal(TSNode object, std::string_view source, std::map<std::uint64_t, std::string>& out) {
  const std::string holder = bound_name(object, source);
  if (holder.empty()) return;
  const std::uint32_t count = ts_node_named_child_count(object);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode property = ts_node_named_child(object, i);
    const std::string_view type = type_of(property);
    const bool function_pair = type == "pair" && [&] {
      const TSNode value = ts_node_child_by_field_name(property, "value", 5);
      return !ts_node_is_null(value) && is_function_value(value);
    }();
    if (type == "method_definition" || function_pair)
      out.try_emplace(ts_node_start_point(property).row, holder);
  }
}

}  // namespace

std::map<std::uint64_t, std::string> object_literal_holders(Language language, std::string_view source) {
  std::map<std::uint64_t, std::string> out;
  if (language != Language::JavaScript && language != Language::TypeScript && language != Language::Tsx) return out;
  const cfg::OwnedTree tree = cfg::parse_fresh(language, source);
  if (!tree) return out;
  // (A walk of its own stack: a generated file nests deeper than the
  // thread's stack would allow a recursive one.)
  std::vector<TSNode> pending{ts_tree_root_node(tree.get())};
  while (!pending.empty()) {
    const TSNode node = pending.back();
    pending.pop_back();
    if (type_of(node) == "object") collect_literal(node, source, out);
    const std::uint32_t count = ts_node_named_child_count(node);
    for (std::uint32_t i = 0; i < count; ++i) pending.push_back(ts_node_named_child(node, i));
  }
  return out;
}

}  // namespace parser
