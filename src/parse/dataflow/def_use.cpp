// The def-use walkers; see def_use.h.
//
// A use reads the latest definition of its name met before it in walk order.
// Events are recorded in walk order, so the latest definition recorded so far
// is that definition: pairs are made as uses are met, in the order of the
// uses.
#include "parse/dataflow/def_use.h"

#include <algorithm>
#include <optional>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "parse/cfg/flat_tree.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/cfg/kept_flat_trees.h"
#include "parse/cfg/tree_reading.h"
#include "parse/dataflow/dfg_language_table.h"

namespace dataflow {
namespace {

std::uint64_t line_of(TSNode node) { return std::uint64_t{ts_node_start_point(node).row} + 1; }

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

using Index = cfg::FlatTree::Index;
constexpr Index kNone = cfg::FlatTree::kNone;

class FunctionWalk {
 public:
  // One walker serves every function of a file in turn, so its buffers are
  // allocated once. Bodies are walked over the flat list of the tree, which
  // is read once for all functions; parameters through a tree cursor.
  FunctionWalk(const DfgGrammar& grammar, const cfg::FlatTree& tree, std::string_view source,
               std::vector<DefUseEdge>& out)
      : grammar_(grammar), kinds_(grammar.kinds), tree_(tree), source_(source), out_(out) {}

  // Forgets the previous function's definitions and pairs.
  void start(std::string function_name) {
    function_ = std::move(function_name);
    name_index_.clear();
    latest_definition_.clear();
    scopes_.clear();
    pair_list_.clear();
    pairs_seen_.clear();
  }

  // Parameters are defined before the body, each on the line where it is
  // written (a signature may span lines).
  void parameters(TSNode function, TSNode body) {
    for (TSNode list : parameter_lists(function, body)) {
      std::vector<TSNode> parameters;
      cursor_.children(list, true, parameters);
      for (TSNode p : parameters) {
        if (has(p, kIdentifierKind)) {
          define(p, line_of(p));
          continue;
        }
        // JavaScript's `n = 1`: the name, or the pattern, on the left.
        if (has(p, kAssignmentKind)) {
          TSNode left = cfg::first_field_child(p, grammar_.left_fields);
          if (!ts_node_is_null(left)) parameter_definitions(left);
          continue;
        }
        // JavaScript's `{ a, b: c }` or `[x, y]` as the parameter itself.
        if (has(p, kPatternKind)) {
          parameter_definitions(p);
          continue;
        }
        children_.clear();
        fields_.clear();
        cursor_.children(p, false, children_, &fields_);
        // parameter_definitions reuses the scratch lists: walk a copy.
        const std::vector<TSNode> children = children_;
        const std::vector<TSFieldId> fields = fields_;
        bool named = false;
        std::optional<TSNode> first_identifier;
        for (std::size_t i = 0; i < children.size(); ++i) {
          TSFieldId field = fields[i];
          if (field != 0 && (field == grammar_.declarator || field == grammar_.pattern || field == grammar_.name)) {
            parameter_definitions(children[i]);
            named = true;
          } else if (!first_identifier && field == 0 && ts_node_is_named(children[i])) {
            // The name itself, or inside a splat: `*args: int`.
            if (has(children[i], kIdentifierKind)) {
              first_identifier = children[i];
            } else {
              for (uint32_t k = 0, n = ts_node_named_child_count(children[i]); k < n; ++k) {
                TSNode inner = ts_node_named_child(children[i], k);
                if (has(inner, kIdentifierKind)) {
                  first_identifier = inner;
                  break;
                }
              }
            }
          }
        }
        // A parameter whose name is a plain child, not a field: Python's
        // typed parameter (code: CodeType), *args and **kwargs, and the
        // like elsewhere (a rest parameter).
        if (!named && first_identifier) define(*first_identifier, line_of(*first_identifier));
      }
    }
  }

  void walk_body(Index start) {
    push_walk(start);
    while (!tasks_.empty()) {
      Task task = tasks_.back();
      tasks_.pop_back();
      switch (task.step) {
        case Step::walk: walk(task.node); break;
        case Step::define: definition_target(task.node); break;
        case Step::enter_scope: scopes_.push_back(latest_definition_); break;
        case Step::leave_scope: leave_scope(); break;
      }
    }
  }

 private:
  enum class Step : std::uint8_t { walk, define, enter_scope, leave_scope };
  struct Task {
    Index node;
    Step step;
  };

  struct PairKey {
    std::uint32_t name;
    std::uint64_t def_line;
    std::uint64_t use_line;
    bool operator==(const PairKey&) const = default;
  };
  struct PairHash {
    std::size_t operator()(const PairKey& k) const {
      std::size_t h = std::hash<std::uint64_t>{}(k.def_line * 0x9E3779B97F4A7C15ull ^ k.use_line);
      return h ^ (std::size_t{k.name} << 1);
    }
  };

  // Whether the pair is new to this function. Most functions have few
  // pairs: a scan of them beats hashing; past that they move to a set.
  bool first_time(const PairKey& key) {
    if (!pairs_seen_.empty()) return pairs_seen_.insert(key).second;
    if (std::find(pair_list_.begin(), pair_list_.end(), key) != pair_list_.end()) return false;
    pair_list_.push_back(key);
    if (pair_list_.size() > kScannedPairs) pairs_seen_.insert(pair_list_.begin(), pair_list_.end());
    return true;
  }

  bool has(TSNode node, std::uint32_t kind) const { return (kinds_.of(node) & kind) != 0; }
  std::uint32_t kind_of(Index node) const { return kinds_.of_symbol(tree_.symbol(node)); }
  bool has(Index node, std::uint32_t kind) const { return (kind_of(node) & kind) != 0; }

  // The list entry of a field child of `node` (kNone when it has none).
  Index field_child(Index node, const std::vector<TSFieldId>& fields) const {
    return tree_.index_of(cfg::first_field_child(tree_.node(node), fields), node);
  }
  Index field_child(Index node, TSFieldId field) const {
    return tree_.index_of(ts_node_child_by_field_id(tree_.node(node), field), node);
  }

  // Parameter-list nodes anywhere under the function, outside its body and
  // outside nested functions, in source order.
  std::vector<TSNode> parameter_lists(TSNode function, TSNode body) {
    std::vector<TSNode> lists;
    if (grammar_.table->parameter_kinds.empty()) return lists;
    std::vector<TSNode> stack;
    push_children_reversed(function, false, stack);
    while (!stack.empty()) {
      TSNode node = stack.back();
      stack.pop_back();
      if ((!ts_node_is_null(body) && ts_node_eq(node, body)) || has(node, kFunctionKind)) continue;
      if (has(node, kParameterKind)) {
        lists.push_back(node);
        continue;
      }
      push_children_reversed(node, false, stack);
    }
    return lists;
  }

  // Each name on its own line: a destructured parameter may span several.
  void parameter_definitions(TSNode node) {
    std::vector<TSNode> stack{node};
    while (!stack.empty()) {
      TSNode current = stack.back();
      stack.pop_back();
      if (has(current, kIdentifierKind | kShorthandBindingKind)) define(current, line_of(current));
      else if (has(current, kPatternKind)) push_children_reversed(current, true, stack);
      else if (has(current, kAssignmentKind)) {
        // `{ a = 1 }`: the name on the left.
        TSNode left = cfg::first_field_child(current, grammar_.left_fields);
        if (!ts_node_is_null(left)) stack.push_back(left);
      }
      else if (has(current, kDeclaratorWrapperKind)) {
        TSNode inner = ts_node_child_by_field_id(current, grammar_.declarator);
        if (ts_node_is_null(inner) && ts_node_named_child_count(current) > 0) inner = ts_node_named_child(current, 0);
        if (!ts_node_is_null(inner)) stack.push_back(inner);
      }
    }
  }

  void push_children_reversed(TSNode node, bool named_only, std::vector<TSNode>& stack) {
    children_.clear();
    cursor_.children(node, named_only, children_);
    stack.insert(stack.end(), children_.rbegin(), children_.rend());
  }

  // The named children of a list entry, in order, into scratch_.
  void named_children(Index node) {
    scratch_.clear();
    for (Index c = tree_.first_child(node); c != kNone; c = tree_.next_sibling(node, c))
      if (tree_.named(c)) scratch_.push_back(c);
  }

  void push_walk(Index node) { tasks_.push_back({node, Step::walk}); }
  void push_define(Index node) { tasks_.push_back({node, Step::define}); }

  // The definitions met since the matching enter_scope are forgotten: a
  // name first defined there has none again (line 0), an older one gets
  // back the line it had.
  void leave_scope() {
    const std::vector<std::uint64_t> outer = std::move(scopes_.back());
    scopes_.pop_back();
    for (std::size_t i = 0; i < latest_definition_.size(); ++i)
      latest_definition_[i] = i < outer.size() ? outer[i] : 0;
  }

  // Schedules walks of the named children, except `skip`, in source order.
  void push_walk_children(Index node, Index skip = kNone) {
    named_children(node);
    for (auto it = scratch_.rbegin(); it != scratch_.rend(); ++it)
      if (*it != skip) push_walk(*it);
  }

  // One step of walk_body. The stack runs the last task pushed first, so what
  // must happen later is pushed earlier.
  void walk(Index node) {
    std::uint32_t kind = kind_of(node);
    if (kind & kFunctionKind) return;  // analysed on its own
    if (kind & kForLoopKind) {
      Index variable = field_child(node, grammar_.left_fields);
      Index value = field_child(node, grammar_.right_fields);
      Index body = field_child(node, grammar_.body);
      // What follows the body (Python's `else:` of a loop) runs after it;
      // without a body, everything but the variable and the value does.
      named_children(node);
      for (auto it = scratch_.rbegin(); it != scratch_.rend() && *it != body; ++it)
        if (*it != variable && *it != value) push_walk(*it);
      if (body != kNone) push_walk(body);
      if (variable != kNone) push_define(variable);
      if (value != kNone) push_walk(value);
      return;
    }
    if (kind & kAssignmentKind) {
      assignment(node);
      return;
    }
    if (kind & kComprehensionKind) {
      // [f(x) for x in xs if x]: the clauses bind x before the element
      // reads it, and x is the comprehension's own.
      Index element = field_child(node, grammar_.body);
      tasks_.push_back({node, Step::leave_scope});
      if (element != kNone) push_walk(element);
      push_walk_children(node, element);
      tasks_.push_back({node, Step::enter_scope});
      return;
    }
    if (kind & kKeywordArgumentKind) {
      Index value = field_child(node, grammar_.value);
      if (value != kNone) push_walk(value);
      return;
    }
    if (kind & kMemberKind) {
      if (Index object = tree_.first_named_child(node); object != kNone) push_walk(object);
      return;
    }
    if (kind & (kIdentifierKind | kShorthandUseKind)) {
      use(node);
      return;
    }
    push_walk_children(node);
  }

  void assignment(Index node) {
    const bool compound = has(node, kCompoundAssignmentKind) || compound_operator(node);
    Index left = field_child(node, grammar_.left_fields);
    Index right = field_child(node, grammar_.right_fields);
    bool has_left = left != kNone;
    bool has_right = right != kNone;
    if (compound) {
      if (has_left) {
        // x += 1 reads x before it redefines it (Go writes the target as a
        // one-name list).
        if (has(left, kIdentifierKind)) {
          use(left);
        } else if (has(left, kPatternKind)) {
          named_children(left);
          for (Index target : scratch_)
            if (has(target, kIdentifierKind)) use(target);
        }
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
    if (has_left) {
      // Go's `var a, b T` names each under the same field.
      // The value, or without one the rest (`with open(p) as fh`), is read
      // first: what is pushed last runs first.
      const std::vector<Index> targets = under_field_of(node, left);
      for (Index target : targets) push_define(target);
      if (has_right) {
        push_walk(right);
      } else {
        named_children(node);
        for (auto it = scratch_.rbegin(); it != scratch_.rend(); ++it)
          if (std::find(targets.begin(), targets.end(), *it) == targets.end()) push_walk(*it);
      }
    } else if (has_right) {
      push_walk(right);
    } else if (Index target = tree_.first_named_child(node); target != kNone) {
      push_define(target);
      push_walk_children(node, target);
    }
  }

  // The children of `node` under the field `child` is under (`child` alone
  // when it is under none), in order.
  std::vector<Index> under_field_of(Index node, Index child) {
    children_.clear();
    fields_.clear();
    cursor_.children(tree_.node(node), false, children_, &fields_);
    TSFieldId field = 0;
    for (std::size_t i = 0; i < children_.size(); ++i)
      if (ts_node_eq(children_[i], tree_.node(child))) field = fields_[i];
    if (field == 0) return {child};
    std::vector<Index> found;
    for (std::size_t i = 0; i < children_.size(); ++i)
      if (fields_[i] == field)
        if (Index at = tree_.index_of(children_[i], node); at != kNone) found.push_back(at);
    return found;
  }

  // Whether an assignment's operator both reads and writes its target
  // (`+=`, `<<=`, `??=`): Go's, Java's and C's grammars give `x += 1` and
  // `x = 1` one kind and tell them apart by the operator alone.
  bool compound_operator(Index node) const {
    if (grammar_.operator_field == 0) return false;
    const TSNode op = ts_node_child_by_field_id(tree_.node(node), grammar_.operator_field);
    if (ts_node_is_null(op)) return false;
    const std::string_view text = cfg::utf8_view(op, source_);
    return text.size() >= 2 && text.back() == '=' && text != "==" && text != "!=" && text != ":=" && text != "<=" &&
           text != ">=" && text != "===";
  }

  void definition_target(Index node) {
    std::uint32_t kind = kind_of(node);
    if (kind & (kIdentifierKind | kShorthandBindingKind)) {
      define(tree_.node(node), line_of(tree_.node(node)));
    } else if (kind & kPatternKind) {
      named_children(node);
      for (auto it = scratch_.rbegin(); it != scratch_.rend(); ++it) push_define(*it);
    } else if (kind & kDeclaratorWrapperKind) {
      // `struct task *owner = ...` defines owner; it reads nothing.
      Index inner = field_child(node, grammar_.declarator);
      if (inner == kNone) inner = tree_.first_named_child(node);
      if (inner != kNone) push_define(inner);
    } else {
      walk(node);  // a member, index or call target: its names are uses
    }
  }

  void define(TSNode node, std::uint64_t line) {
    std::string_view name = cfg::utf8_view(node, source_);
    if (name.empty()) return;
    auto found = name_index_.find(name);
    if (found == name_index_.end()) {
      found = name_index_.emplace(name, static_cast<std::uint32_t>(latest_definition_.size())).first;
      latest_definition_.push_back(line);
    } else {
      latest_definition_[found->second] = line;
    }
  }

  void use(Index index) {
    const TSNode node = tree_.node(index);
    std::string_view name = cfg::utf8_view(node, source_);
    if (name.empty()) return;
    auto found = name_index_.find(name);
    if (found == name_index_.end()) return;  // no earlier definition
    std::uint64_t def_line = latest_definition_[found->second];
    if (def_line == 0) return;  // defined only in a scope that has ended
    std::uint64_t use_line = line_of(node);
    if (!first_time({found->second, def_line, use_line})) return;
    out_.push_back({function_, std::string(name), def_line, use_line});
  }

  const DfgGrammar& grammar_;
  const cfg::KindFlags& kinds_;
  const cfg::FlatTree& tree_;
  std::string_view source_;
  cfg::ChildCursor cursor_;
  std::string function_;
  std::vector<DefUseEdge>& out_;
  std::vector<Task> tasks_;
  std::vector<Index> scratch_;
  std::vector<TSNode> children_;
  std::vector<TSFieldId> fields_;
  // Each defined name gets an index; its latest definition line sits there.
  // The names are views into the source, which outlives the walk.
  std::unordered_map<std::string_view, std::uint32_t, TextHash, std::equal_to<>> name_index_;
  std::vector<std::uint64_t> latest_definition_;
  // The latest definitions as each open comprehension found them.
  std::vector<std::vector<std::uint64_t>> scopes_;
  static constexpr std::size_t kScannedPairs = 32;
  std::vector<PairKey> pair_list_;                  // the pairs while there are few
  std::unordered_set<PairKey, PairHash> pairs_seen_;  // all of them once there are many
};

std::string function_name_of(TSNode function, const DfgGrammar& grammar, std::string_view source) {
  TSNode name = ts_node_child_by_field_id(function, grammar.name);
  if (!ts_node_is_null(name)) return cfg::utf8_text(name, source);
  TSNode declarator = ts_node_child_by_field_id(function, grammar.declarator);
  if (ts_node_is_null(declarator)) return {};
  TSNode identifier = cfg::declared_name(declarator, grammar.table->identifier_kind);
  return ts_node_is_null(identifier) ? std::string() : cfg::utf8_text(identifier, source);
}

}  // namespace

std::vector<TSNode> collect_function_nodes(TSNode root, parser::Language language) {
  const DfgGrammar* grammar = dfg_grammar(language);
  if (!grammar) return {};
  return cfg::collect_nodes(root, [&](TSNode node) { return (grammar->kinds.of(node) & kFunctionKind) != 0; });
}

bool has_named_function(std::string_view source, parser::Language language, std::string_view name,
                        std::uint64_t first, std::uint64_t last) {
  const DfgGrammar* grammar = dfg_grammar(language);
  if (!grammar) return false;
  cfg::OwnedTree tree = cfg::parse_fresh(language, source);
  if (!tree) return false;
  for (TSNode function : collect_function_nodes(ts_tree_root_node(tree.get()), language)) {
    const std::uint64_t line = std::uint64_t{ts_node_start_point(function).row} + 1;
    if (line >= first && line <= last && function_name_of(function, *grammar, source) == name) return true;
  }
  return false;
}

std::vector<DefUseEdge> outermost_function_pairs(std::string_view source, parser::Language language,
                                                 std::uint64_t first, std::uint64_t last) {
  if (!dfg_grammar(language)) return {};
  cfg::OwnedTree tree = cfg::parse_fresh(language, source);
  if (!tree) return {};
  const cfg::FlatTree flat(ts_tree_root_node(tree.get()));
  // List order is pre-order: the first to start within the lines holds
  // any other that does.
  for (cfg::FlatTree::Index index : function_indexes(flat, language)) {
    const std::uint64_t line = std::uint64_t{ts_node_start_point(flat.node(index)).row} + 1;
    if (line >= first && line <= last) return def_use_edges_of(flat, {index}, source, language);
  }
  return {};
}

std::vector<cfg::FlatTree::Index> function_indexes(const cfg::FlatTree& tree, parser::Language language) {
  std::vector<cfg::FlatTree::Index> found;
  const DfgGrammar* grammar = dfg_grammar(language);
  if (!grammar) return found;
  for (cfg::FlatTree::Index i = 0; i < tree.size(); ++i)
    if (grammar->kinds.of_symbol(tree.symbol(i)) & kFunctionKind) found.push_back(i);
  return found;
}

std::vector<DefUseEdge> def_use_edges_of(const cfg::FlatTree& tree, const std::vector<cfg::FlatTree::Index>& functions,
                                         std::string_view source, parser::Language language,
                                         std::optional<std::string_view> function_name) {
  std::vector<DefUseEdge> pairs;
  const DfgGrammar* grammar = dfg_grammar(language);
  if (!grammar) return pairs;
  FunctionWalk walk(*grammar, tree, source, pairs);
  for (cfg::FlatTree::Index index : functions) {
    const TSNode function = tree.node(index);
    std::string name = function_name_of(function, *grammar, source);
    if (function_name && name != *function_name) continue;
    TSNode body = ts_node_child_by_field_id(function, grammar->body);
    walk.start(std::move(name));
    walk.parameters(function, body);
    if (Index body_index = tree.index_of(body, index); body_index != kNone) walk.walk_body(body_index);
  }
  return pairs;
}

std::vector<DefUseEdge> def_use_edges(TSNode root, std::string_view source, parser::Language language,
                                      std::optional<std::string_view> function_name) {
  if (ts_node_is_null(root) || !dfg_grammar(language)) return {};
  if (const cfg::FlatTree* kept = cfg::kept_flat_tree_of(root))
    return def_use_edges_of(*kept, function_indexes(*kept, language), source, language, function_name);
  const cfg::FlatTree tree(root);
  return def_use_edges_of(tree, function_indexes(tree, language), source, language, function_name);
}

std::vector<DefUseEdge> def_use_edges(std::string_view source, parser::Language language,
                                      std::optional<std::string_view> function_name) {
  if (!dfg_table(language)) return {};
  cfg::OwnedTree tree = cfg::parse_fresh(language, source);
  if (!tree) return {};
  return def_use_edges(ts_tree_root_node(tree.get()), source, language, function_name);
}

}  // namespace dataflow
