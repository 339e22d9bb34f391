// The def-use walkers; see def_use.h.
//
// A use reads the latest definition of its name met before it in walk order.
// Events are recorded in walk order, so the latest definition recorded so far
// is that definition: pairs are made as uses are met, in the order of the
// uses.
#include "parse/dataflow/def_use.h"

#include <unordered_map>
#include <unordered_set>

#include "parse/cfg/fresh_parse.h"
#include "parse/dataflow/dfg_language_table.h"
#include "parse/syntax_readers.h"

namespace dataflow {
namespace {

bool in(const std::vector<std::string_view>& kinds, std::string_view kind) {
  for (std::string_view k : kinds)
    if (k == kind) return true;
  return false;
}

std::uint64_t line_of(TSNode node) { return std::uint64_t{ts_node_start_point(node).row} + 1; }

class FunctionWalk {
 public:
  FunctionWalk(const DfgLanguageTable& table, std::string_view source, cfg::ChildCursor& cursor,
               std::string function_name, std::vector<DefUseEdge>& out)
      : table_(table), source_(source), cursor_(cursor), function_(std::move(function_name)), out_(out) {}

  void parameters(TSNode function, TSNode body) {
    std::uint64_t line = line_of(function);
    for (TSNode list : parameter_lists(function, body)) {
      scratch_.clear();
      cursor_.children(list, true, scratch_);
      std::vector<TSNode> parameters = scratch_;
      for (TSNode p : parameters) {
        if (is_identifier(p)) {
          define(p, line);
          continue;
        }
        std::vector<TSNode> children;
        std::vector<const char*> fields;
        cursor_.children(p, false, children, &fields);
        for (std::size_t i = 0; i < children.size(); ++i) {
          std::string_view field = fields[i] ? fields[i] : "";
          if (field == "declarator" || field == "pattern" || field == "name")
            parameter_definitions(children[i], line);
        }
      }
    }
  }

  void walk_body(TSNode start) {
    push_walk(start);
    while (!tasks_.empty()) {
      Task task = tasks_.back();
      tasks_.pop_back();
      if (task.define) definition_target(task.node);
      else walk(task.node);
    }
  }

 private:
  struct Task {
    TSNode node;
    bool define;  // walk_definition_target rather than walk_body
  };

  bool is_identifier(TSNode node) const { return table_.identifier_kind == ts_node_type(node); }

  TSNode first_field_child(TSNode node, const std::vector<std::string_view>& fields) const {
    for (std::string_view field : fields) {
      TSNode child = parser::child_by_field(node, field);
      if (!ts_node_is_null(child)) return child;
    }
    return TSNode{};
  }

  // Parameter-list nodes anywhere under the function, outside its body and
  // outside nested functions, in source order.
  std::vector<TSNode> parameter_lists(TSNode function, TSNode body) {
    std::vector<TSNode> lists;
    if (table_.parameter_kinds.empty()) return lists;
    std::vector<TSNode> stack;
    push_children_reversed(function, false, stack);
    while (!stack.empty()) {
      TSNode node = stack.back();
      stack.pop_back();
      std::string_view kind = ts_node_type(node);
      if ((!ts_node_is_null(body) && ts_node_eq(node, body)) || in(table_.function_kinds, kind)) continue;
      if (in(table_.parameter_kinds, kind)) {
        lists.push_back(node);
        continue;
      }
      push_children_reversed(node, false, stack);
    }
    return lists;
  }

  void parameter_definitions(TSNode node, std::uint64_t line) {
    std::vector<TSNode> stack{node};
    while (!stack.empty()) {
      TSNode current = stack.back();
      stack.pop_back();
      if (is_identifier(current)) define(current, line);
      else if (is_pattern_kind(ts_node_type(current))) push_children_reversed(current, true, stack);
    }
  }

  void push_children_reversed(TSNode node, bool named_only, std::vector<TSNode>& stack) {
    scratch_.clear();
    cursor_.children(node, named_only, scratch_);
    stack.insert(stack.end(), scratch_.rbegin(), scratch_.rend());
  }

  void push_walk(TSNode node) { tasks_.push_back({node, false}); }
  void push_define(TSNode node) { tasks_.push_back({node, true}); }

  // Schedules walks of the named children, except `skip`, in source order.
  void push_walk_children(TSNode node, TSNode skip = TSNode{}) {
    scratch_.clear();
    cursor_.children(node, true, scratch_);
    for (auto it = scratch_.rbegin(); it != scratch_.rend(); ++it)
      if (ts_node_is_null(skip) || !ts_node_eq(*it, skip)) push_walk(*it);
  }

  // One step of walk_body; what must happen after the node's children is
  // pushed first, so the stack runs it later.
  void walk(TSNode node) {
    std::string_view kind = ts_node_type(node);
    if (in(table_.function_kinds, kind)) return;  // analysed on its own
    if (in(table_.for_loop_kinds, kind)) {
      TSNode variable = first_field_child(node, table_.left_fields);
      TSNode value = first_field_child(node, table_.right_fields);
      TSNode body = parser::child_by_field(node, "body");
      if (!ts_node_is_null(body)) {
        push_walk(body);
      } else {
        scratch_.clear();
        cursor_.children(node, true, scratch_);
        for (auto it = scratch_.rbegin(); it != scratch_.rend(); ++it) {
          bool is_variable = !ts_node_is_null(variable) && ts_node_eq(*it, variable);
          bool is_value = !ts_node_is_null(value) && ts_node_eq(*it, value);
          if (!is_variable && !is_value) push_walk(*it);
        }
      }
      if (!ts_node_is_null(variable)) push_define(variable);
      if (!ts_node_is_null(value)) push_walk(value);
      return;
    }
    if (in(table_.assignment_kinds, kind)) {
      assignment(node, kind);
      return;
    }
    if (in(table_.keyword_argument_kinds, kind)) {
      TSNode value = parser::child_by_field(node, "value");
      if (!ts_node_is_null(value)) push_walk(value);
      return;
    }
    if (in(table_.member_kinds, kind)) {
      if (ts_node_named_child_count(node) > 0) push_walk(ts_node_named_child(node, 0));
      return;
    }
    if (is_identifier(node)) {
      use(node);
      return;
    }
    push_walk_children(node);
  }

  void assignment(TSNode node, std::string_view kind) {
    bool compound = kind.find("augmented") != std::string_view::npos ||
                    kind.find("compound") != std::string_view::npos || kind == "operator_assignment";
    TSNode left = first_field_child(node, table_.left_fields);
    TSNode right = first_field_child(node, table_.right_fields);
    bool has_left = !ts_node_is_null(left);
    bool has_right = !ts_node_is_null(right);
    if (compound) {
      if (has_left) {
        // x += 1 reads x before it redefines it.
        if (is_identifier(left)) use(left);
        push_define(left);
        if (has_right) push_walk(right);
        else push_walk_children(node, left);
      } else if (has_right) {
        push_walk(right);
      } else {
        push_walk_children(node);
      }
      return;
    }
    if (has_right) {
      if (has_left) push_define(left);
      push_walk(right);
    } else if (has_left) {
      push_define(left);
      push_walk_children(node, left);
    } else if (ts_node_named_child_count(node) > 0) {
      TSNode target = ts_node_named_child(node, 0);
      push_define(target);
      push_walk_children(node, target);
    }
  }

  void definition_target(TSNode node) {
    if (is_identifier(node)) {
      define(node, line_of(node));
    } else if (is_pattern_kind(ts_node_type(node))) {
      scratch_.clear();
      cursor_.children(node, true, scratch_);
      for (auto it = scratch_.rbegin(); it != scratch_.rend(); ++it) push_define(*it);
    } else {
      walk(node);  // a member, index or call target: its names are uses
    }
  }

  void define(TSNode node, std::uint64_t line) {
    std::string name = cfg::utf8_text(node, source_);
    if (name.empty()) return;
    latest_definition_[std::move(name)] = line;
  }

  void use(TSNode node) {
    std::string name = cfg::utf8_text(node, source_);
    if (name.empty()) return;
    auto found = latest_definition_.find(name);
    if (found == latest_definition_.end()) return;
    std::uint64_t def_line = found->second;
    std::uint64_t use_line = line_of(node);
    std::string key = name;
    key += '\n';
    key += std::to_string(def_line);
    key += '\n';
    key += std::to_string(use_line);
    if (!pairs_seen_.insert(std::move(key)).second) return;
    out_.push_back({function_, std::move(name), def_line, use_line});
  }

  const DfgLanguageTable& table_;
  std::string_view source_;
  cfg::ChildCursor& cursor_;
  std::string function_;
  std::vector<DefUseEdge>& out_;
  std::vector<Task> tasks_;
  std::vector<TSNode> scratch_;
  std::unordered_map<std::string, std::uint64_t> latest_definition_;
  std::unordered_set<std::string> pairs_seen_;
};

std::string function_name_of(TSNode function, const DfgLanguageTable& table, std::string_view source) {
  TSNode name = parser::child_by_field(function, "name");
  if (!ts_node_is_null(name)) return cfg::utf8_text(name, source);
  TSNode declarator = parser::child_by_field(function, "declarator");
  if (ts_node_is_null(declarator)) return {};
  TSNode identifier = cfg::first_descendant_of_kind(declarator, table.identifier_kind);
  return ts_node_is_null(identifier) ? std::string() : cfg::utf8_text(identifier, source);
}

}  // namespace

std::vector<DefUseEdge> def_use_edges(TSNode root, std::string_view source, parser::Language language,
                                      std::optional<std::string_view> function_name) {
  std::vector<DefUseEdge> pairs;
  const DfgLanguageTable* table = dfg_table(language);
  if (!table || ts_node_is_null(root)) return pairs;
  cfg::ChildCursor cursor;
  auto functions = cfg::collect_nodes(root, [&](std::string_view kind) { return in(table->function_kinds, kind); });
  for (TSNode function : functions) {
    std::string name = function_name_of(function, *table, source);
    if (function_name && name != *function_name) continue;
    TSNode body = parser::child_by_field(function, "body");
    FunctionWalk walk(*table, source, cursor, std::move(name), pairs);
    walk.parameters(function, body);
    if (!ts_node_is_null(body)) walk.walk_body(body);
  }
  return pairs;
}

std::vector<DefUseEdge> def_use_edges(std::string_view source, parser::Language language,
                                      std::optional<std::string_view> function_name) {
  if (!dfg_table(language)) return {};
  cfg::OwnedTree tree = cfg::parse_fresh(language, source);
  if (!tree) return {};
  return def_use_edges(ts_tree_root_node(tree.get()), source, language, function_name);
}

}  // namespace dataflow
