// Bare names a C function reads as values; see value_macro_uses.h.
#include "parse/value_macro_uses.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace parser {
namespace {

std::string_view text_of(TSNode node, std::string_view source) {
  const std::uint32_t from = ts_node_start_byte(node), to = ts_node_end_byte(node);
  if (from > to || to > source.size()) return {};
  return source.substr(from, to - from);
}

bool has_lower_case(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool field_is(const char* field, const char* wanted) { return field != nullptr && std::strcmp(field, wanted) == 0; }

// Where an identifier stands: declared (a declarator's name, a
// parameter's, an enumerator's), read as a value, or neither (a callee, a
// label, a type's place, an assignment's target).
enum class Place { Declared, Value, Other };

Place place_of(std::string_view parent, const char* field) {
  if (field_is(field, "declarator") || parent == "parenthesized_declarator" || parent == "attributed_declarator" ||
      (parent == "enumerator" && field_is(field, "name")))
    return Place::Declared;
  if (parent == "field_expression") return field_is(field, "argument") ? Place::Value : Place::Other;
  if (parent == "init_declarator") return field_is(field, "value") ? Place::Value : Place::Other;
  if (parent == "assignment_expression") return field_is(field, "right") ? Place::Value : Place::Other;
  if (parent == "unary_expression") return field_is(field, "argument") ? Place::Value : Place::Other;
  if (parent == "cast_expression") return field_is(field, "value") ? Place::Value : Place::Other;
  if (parent == "argument_list" || parent == "binary_expression" || parent == "return_statement" ||
      parent == "conditional_expression" || parent == "parenthesized_expression" || parent == "comma_expression")
    return Place::Value;
  return Place::Other;
}

bool worth_recording(std::string_view name) {
  return name.size() > 2 && has_lower_case(name) && name != "true" && name != "false" && name != "__func__";
}

// Calls `visit(node, parent kind, field)` for each node under `top` (not
// `top` itself), in order; a node for which it returns false is not
// descended into.
template <typename Visit>
void visit_below(TSNode top, Visit&& visit) {
  TSTreeCursor cursor = ts_tree_cursor_new(top);
  std::vector<std::string_view> kinds{ts_node_type(top)};
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    while (true) {
      const TSNode node = ts_tree_cursor_current_node(&cursor);
      const bool descend = visit(node, kinds.back(), ts_tree_cursor_current_field_name(&cursor));
      if (descend && ts_tree_cursor_goto_first_child(&cursor)) {
        kinds.push_back(ts_node_type(node));
        continue;
      }
      bool more = true;
      while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
        if (kinds.size() == 1 || !ts_tree_cursor_goto_parent(&cursor)) {
          more = false;
          break;
        }
        kinds.pop_back();
      }
      if (!more) break;
    }
  }
  ts_tree_cursor_delete(&cursor);
}

}  // namespace

void add_value_macro_uses(std::vector<ParsedCall>& calls, TSNode root, std::string_view source,
                          const std::vector<ParsedEntity>& entities) {
  std::unordered_map<std::uint64_t, const ParsedEntity*> function_at;
  std::unordered_set<std::string_view> file_level;
  for (const ParsedEntity& e : entities) {
    file_level.insert(e.name);
    if (e.kind == NodeKind::Function && !e.parent) function_at.try_emplace(e.start_line, &e);
  }
  std::vector<TSNode> definitions;
  visit_below(root, [&](TSNode node, std::string_view parent, const char* field) {
    const std::string_view kind = ts_node_type(node);
    if (kind == "function_definition") {
      definitions.push_back(node);
      return false;
    }
    if (kind == "identifier" && place_of(parent, field) == Place::Declared)
      file_level.insert(text_of(node, source));
    return true;
  });
  for (TSNode definition : definitions) {
    auto caller = function_at.find(ts_node_start_point(definition).row);
    if (caller == function_at.end()) continue;
    // (Only the body reads values: before it stand the declarator's
    // parameters and the attribute macros of the head, `__acquires(rq->
    // lock)`, `__aligned(8)`.)
    const TSNode body = ts_node_child_by_field_name(definition, "body", 4);
    if (ts_node_is_null(body)) continue;
    const std::uint32_t body_from = ts_node_start_byte(body);
    std::unordered_set<std::string_view> declared;
    std::vector<std::pair<std::string_view, std::uint64_t>> read;  // name, first line
    std::unordered_set<std::string_view> listed;
    visit_below(definition, [&](TSNode node, std::string_view parent, const char* field) {
      if (std::string_view(ts_node_type(node)) != "identifier") return true;
      const std::string_view name = text_of(node, source);
      switch (place_of(parent, field)) {
        case Place::Declared: declared.insert(name); break;
        case Place::Value:
          if (ts_node_start_byte(node) >= body_from && worth_recording(name) && !file_level.contains(name) && listed.insert(name).second)
            read.emplace_back(name, ts_node_start_point(node).row + 1);
          break;
        case Place::Other: break;
      }
      return false;
    });
    for (const auto& [name, line] : read) {
      if (declared.contains(name)) continue;
      ParsedCall call;
      call.caller = caller->second->name;
      call.callee = std::string(name);
      call.line = line;
      call.value_use = true;
      calls.push_back(std::move(call));
    }
  }
}

}  // namespace parser
