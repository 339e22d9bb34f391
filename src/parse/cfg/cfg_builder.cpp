// The control-flow builder; see cfg_builder.h.
//
// Blocks are referred to by their index while building; ids are made once,
// when a block is created.
#include "parse/cfg/cfg_builder.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "parse/cfg/flat_tree.h"
#include "parse/flow_ids.h"
#include "parse/cfg/tree_reading.h"

namespace cfg {
namespace {

using parser::EdgeRelation;
using BlockIndex = std::uint32_t;
using Index = FlatTree::Index;
constexpr Index kNone = FlatTree::kNone;

struct FlowFragment {
  std::optional<BlockIndex> entry;  // absent when nothing was built
  std::vector<BlockIndex> exits;    // where control leaves the fragment normally
};

class CfgBuilder {
 public:
  CfgBuilder(const FlatTree& tree, std::string_view source, std::string_view function_id,
             const CfgGrammar& grammar, std::uint64_t first_number)
      : tree_(tree), source_(source), function_id_(function_id), grammar_(grammar), kinds_(grammar.kinds),
        first_number_(first_number) {
    blocks_.reserve(8);  // most functions need no more, so no regrowth
  }

  FlowFragment build_sequence(const std::vector<Index>& statements) {
    FlowFragment result;
    std::vector<BlockIndex> pending;
    for (Index statement : statements) {
      FlowFragment r = build_statement(statement);
      if (!r.entry) continue;
      if (!result.entry) result.entry = r.entry;
      for (BlockIndex from : pending) add_edge(from, *r.entry, EdgeRelation::FlowsTo);
      pending = std::move(r.exits);
    }
    result.exits = std::move(pending);
    return result;
  }

  // The statements of a block node; any other node is a list of its own.
  // A block holding only a block stands for the inner one.
  std::vector<Index> statement_list(Index node) {
    std::vector<Index> statements;
    if (!has(node, kBlockKind)) {
      statements.push_back(node);
      return statements;
    }
    for (;;) {
      statements.clear();
      named_children(node, statements);
      if (!grammar_.table->spliced_kinds.empty()) splice(statements);
      if (statements.size() != 1 || !has(statements.front(), kBlockKind)) return statements;
      node = statements.front();
    }
  }

  void splice(std::vector<Index>& statements) {
    std::vector<Index> spliced;
    for (Index statement : statements) {
      if (has(statement, kSplicedKind)) named_children(statement, spliced);
      else spliced.push_back(statement);
    }
    statements = std::move(spliced);
  }

  FunctionCfg finish(std::string name) {
    // A goto goes to the statement its label names: labels belong to the
    // whole function, so the target is certain once the body is built. A
    // name labelled twice (one per preprocessor branch) has no one target.
    for (const auto& [from, label] : gotos_) {
      auto target = labels_.find(label);
      if (target != labels_.end() && target->second) add_edge(from, *target->second, EdgeRelation::FlowsTo);
    }
    FunctionCfg out;
    out.name = std::move(name);
    out.blocks = std::move(blocks_);
    out.edges.reserve(edges_.size());
    for (const auto& [from, to, relation] : edges_)
      out.edges.push_back({out.blocks[from].id, out.blocks[to].id, relation});
    return out;
  }

 private:
  struct IndexEdge {
    BlockIndex from;
    BlockIndex to;
    EdgeRelation relation;
  };

  bool has(Index node, std::uint32_t kind) const { return (kinds_.of_symbol(tree_.symbol(node)) & kind) != 0; }

  // block_label of the node's kind (the runtime's own symbols, such as
  // ERROR, lie outside the grammar's table).
  std::string label_of(Index node) const {
    const TSSymbol symbol = tree_.symbol(node);
    if (symbol < grammar_.labels.size()) return grammar_.labels[symbol];
    return block_label(ts_node_type(tree_.node(node)));
  }

  std::uint64_t line_of(Index node) const { return std::uint64_t{ts_node_start_point(tree_.node(node)).row} + 1; }

  // Appends the named children of a list entry, in order.
  void named_children(Index node, std::vector<Index>& out) const {
    for (Index c = tree_.first_child(node); c != kNone; c = tree_.next_sibling(node, c))
      if (tree_.named(c)) out.push_back(c);
  }

  // The list entry of the child under the first of the fields the node has.
  Index field_child(Index node, const std::vector<TSFieldId>& fields) const {
    return tree_.index_of(first_field_child(tree_.node(node), fields), node);
  }

  Index unwrap_statement(Index node) {
    if (!has(node, kWrapperKind)) return node;
    Index inner = tree_.first_named_child(node);
    return inner == kNone ? node : inner;
  }

  // A clause's body field, else its first named child that `fits`, else
  // `otherwise`.
  template <typename Fits>
  Index body_or_child(Index clause, Fits fits, Index otherwise) {
    Index body = field_child(clause, grammar_.body_fields);
    if (body != kNone) return body;
    std::vector<Index> children;
    named_children(clause, children);
    for (Index child : children)
      if (fits(child)) return child;
    return otherwise;
  }

  // The body of a catch or finally clause: its body field, else its first
  // block-kind named child; a null node when it has neither.
  Index find_clause_body(Index clause) {
    return body_or_child(clause, [this](Index child) { return has(child, kBlockKind); }, kNone);
  }

  std::optional<BlockIndex> new_block(std::string label, Index at) {
    if (blocks_.size() >= kMaxBlocksPerFunction) return std::nullopt;
    auto index = static_cast<BlockIndex>(blocks_.size());
    // Sized once: the id is as long as the owner's, which is most of it.
    char number[24];
    const auto [end, error] = std::to_chars(number, number + sizeof number, first_number_ + index);
    (void)error;  // 24 digits hold any 64-bit number
    constexpr std::string_view kPrefix = parser::kBlockIdPrefix;
    std::string id;
    id.reserve(kPrefix.size() + function_id_.size() + 1 + static_cast<std::size_t>(end - number));
    id += kPrefix;
    id += function_id_;
    id += ':';
    id.append(number, end);
    blocks_.push_back({std::move(id), std::move(label), line_of(at)});
    return index;
  }

  void add_edge(BlockIndex from, BlockIndex to, EdgeRelation relation) {
    // Fewer than 2^16 blocks per function, so one integer keys the triple.
    std::uint64_t key = (std::uint64_t{from} << 32) | (std::uint64_t{to} << 8) |
                        static_cast<std::uint64_t>(relation);
    // Most functions have a handful of edges: a scan of their keys beats
    // hashing; past that the keys move to a set.
    if (edge_keys_.empty()) {
      if (std::find(edge_list_.begin(), edge_list_.end(), key) != edge_list_.end()) return;
      edge_list_.push_back(key);
      if (edge_list_.size() > kScannedEdges) edge_keys_.insert(edge_list_.begin(), edge_list_.end());
    } else if (!edge_keys_.insert(key).second) {
      return;
    }
    edges_.push_back({from, to, relation});
  }

  FlowFragment build_statement(Index node) {
    Index a = unwrap_statement(node);
    if (has(a, kLabeledKind))
      if (Index named = labeled_statement(a); named != kNone) {
        FlowFragment f = build_statement(named);
        if (f.entry) note_label(a, *f.entry);
        return f;
      }
    // A nested { } runs its statements in place: read as one plain
    // statement, a return inside it fell through to the next line.
    if (has(a, kBlockKind)) return build_sequence(statement_list(a));
    if (has(a, kIfKind)) return build_if(a);
    if (has(a, kConditionalKind)) return build_conditional(a);
    if (has(a, kLoopKind)) return build_loop(a);
    if (has(a, kTryKind)) return build_try(a);
    if (has(a, kScopeKind)) return build_scope(a);
    std::optional<BlockIndex> b = new_block(label_of(a), a);
    if (!b) return {};
    if (has(a, kBreakKind) || has(a, kContinueKind)) {
      // A jump to a named loop is left without a target: a wrong loop would
      // be worse than none.
      if (!loops_.empty() && !names_a_loop(a)) {
        if (has(a, kContinueKind)) add_edge(*b, loops_.back().header, EdgeRelation::FlowsTo);
        else loops_.back().breaks.push_back(*b);
      }
      return {b, {}};
    }
    if (has(a, kReturnKind) || has(a, kThrowKind)) {
      if (ts_node_type(tree_.node(a)) == kGoto)
        if (std::string_view label = jump_label(a); !label.empty()) gotos_.emplace_back(*b, label);
      return {b, {}};
    }
    return {b, {*b}};
  }

  static constexpr std::string_view kGoto = "goto_statement";

  // The name a jump or a labelled statement carries (empty without one).
  std::string_view jump_label(Index node) {
    std::vector<Index> children;
    named_children(node, children);
    for (Index child : children) {
      if (!has(child, kJumpLabelKind)) continue;
      const TSNode ts = tree_.node(child);
      const std::uint32_t start = ts_node_start_byte(ts);
      const std::uint32_t end = ts_node_end_byte(ts);
      if (end <= source_.size() && start < end) return source_.substr(start, end - start);
      return {};
    }
    return {};
  }

  void note_label(Index labeled, BlockIndex entry) {
    std::string_view label = jump_label(labeled);
    if (label.empty()) return;
    auto [at, first] = labels_.emplace(label, entry);
    if (!first) at->second.reset();
  }

  // The statement a label names: its last named child, unless that is the
  // label itself (Go's label before a closing brace) or a comment.
  Index labeled_statement(Index labeled) {
    std::vector<Index> children;
    named_children(labeled, children);
    if (children.size() < 2 || has(children.back(), kCommentKind) || has(children.back(), kJumpLabelKind))
      return kNone;
    return children.back();
  }

  bool names_a_loop(Index jump) {
    std::vector<Index> children;
    named_children(jump, children);
    return std::any_of(children.begin(), children.end(), [this](Index c) { return has(c, kJumpLabelKind); });
  }

  // A with-like statement: its header, then its body once.
  FlowFragment build_scope(Index a) {
    std::optional<BlockIndex> b = new_block(label_of(a), a);
    if (!b) return {};
    Index body = find_clause_body(a);
    if (body == kNone) return {b, {*b}};
    FlowFragment f = build_sequence(statement_list(body));
    if (!f.entry) return {b, {*b}};
    add_edge(*b, *f.entry, EdgeRelation::FlowsTo);
    return {b, std::move(f.exits)};
  }

  // Python and Lua keep a whole elif/else chain as repeated alternative
  // children of the first if; an elif clause then has no alternative of its
  // own, and its false path continues with the rest of that chain.
  FlowFragment build_if(Index a, std::vector<Index> inherited_alternatives = {}) {
    std::optional<BlockIndex> b = new_block("if", a);
    if (!b) return {};
    std::vector<BlockIndex> exits;
    Index consequence = field_child(a, grammar_.consequence_fields);
    if (consequence != kNone) {
      FlowFragment f = build_sequence(statement_list(consequence));
      if (f.entry) add_edge(*b, *f.entry, EdgeRelation::TrueBranch);
      exits.insert(exits.end(), f.exits.begin(), f.exits.end());
    }
    std::vector<Index> alternatives = alternatives_of(a);
    if (alternatives.empty()) alternatives = std::move(inherited_alternatives);
    if (alternatives.empty()) {
      // The false path falls through from the if block itself.
      exits.push_back(*b);
      return {b, std::move(exits)};
    }
    Index alternative = alternatives.front();
    alternatives.erase(alternatives.begin());
    Index target = alternative;
    if (has(alternative, kElseKind)) target = else_target(alternative);
    Index unwrapped = unwrap_statement(target);
    FlowFragment g;
    if (has(unwrapped, kIfKind)) g = build_if(unwrapped, std::move(alternatives));  // else-if
    else if (has(unwrapped, kBlockKind)) g = build_sequence(statement_list(target));
    else g = build_statement(target);
    if (g.entry) add_edge(*b, *g.entry, EdgeRelation::FalseBranch);
    exits.insert(exits.end(), g.exits.begin(), g.exits.end());
    return {b, std::move(exits)};
  }

  // A preprocessor conditional: a block at its directive, its first
  // branch's statements on the true edge, its `#elif` or `#else` on the
  // false one. Only one branch is compiled, but the text does not say
  // which, so each is a path; a branch with no statements (a missing
  // `#else` among them) is the path past the conditional. Read as one
  // plain statement, a return inside it fell through to the next line.
  FlowFragment build_conditional(Index a) {
    std::optional<BlockIndex> b = new_block(label_of(a), a);
    if (!b) return {};
    std::vector<Index> statements;
    Index alternative = kNone;
    conditional_parts(a, statements, alternative);
    std::vector<BlockIndex> exits;
    FlowFragment f = build_sequence(statements);
    if (f.entry) add_edge(*b, *f.entry, EdgeRelation::TrueBranch);
    else exits.push_back(*b);
    exits.insert(exits.end(), f.exits.begin(), f.exits.end());
    FlowFragment g;
    if (alternative != kNone && has(alternative, kConditionalKind)) {
      g = build_conditional(alternative);
    } else if (alternative != kNone) {
      std::vector<Index> others;
      Index none = kNone;
      conditional_parts(alternative, others, none);
      g = build_sequence(others);
    }
    if (g.entry) add_edge(*b, *g.entry, EdgeRelation::FalseBranch);
    else if (f.entry) exits.push_back(*b);
    exits.insert(exits.end(), g.exits.begin(), g.exits.end());
    return {b, std::move(exits)};
  }

  // A conditional's statements (its named children under no field: the
  // test and the alternative have theirs) and its alternative.
  void conditional_parts(Index node, std::vector<Index>& statements, Index& alternative) {
    const TSNode ts = tree_.node(node);
    std::vector<TSNode> children;
    std::vector<TSFieldId> fields;
    cursor_.children(ts, false, children, &fields);
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (!ts_node_is_named(children[i])) continue;
      const bool is_alternative = std::find(grammar_.alternative_fields.begin(), grammar_.alternative_fields.end(),
                                            fields[i]) != grammar_.alternative_fields.end();
      if (is_alternative) alternative = tree_.index_of(children[i], node);
      else if (fields[i] == 0) statements.push_back(tree_.index_of(children[i], node));
    }
  }

  // Every child under the first alternative field the node has, in order.
  std::vector<Index> alternatives_of(Index node) {
    std::vector<Index> found;
    const TSNode ts = tree_.node(node);
    for (TSFieldId field : grammar_.alternative_fields) {
      if (ts_node_is_null(ts_node_child_by_field_id(ts, field))) continue;
      std::vector<TSNode> children;
      std::vector<TSFieldId> fields;
      cursor_.children(ts, false, children, &fields);
      for (std::size_t i = 0; i < children.size(); ++i)
        if (fields[i] == field) found.push_back(tree_.index_of(children[i], node));
      break;
    }
    return found;
  }

  // What an else clause stands for: its body, else its first named child
  // that is not a comment, else the clause itself.
  Index else_target(Index clause) {
    return body_or_child(
        clause, [this](Index child) { return !has(child, kCommentKind); },
        clause);
  }

  FlowFragment build_loop(Index a) {
    std::optional<BlockIndex> b = new_block(label_of(a), a);
    if (!b) return {};
    loops_.push_back({*b, {}});
    Index body = field_child(a, grammar_.body_fields);
    if (body != kNone) {
      FlowFragment f = build_sequence(statement_list(body));
      if (f.entry) add_edge(*b, *f.entry, EdgeRelation::FlowsTo);
      for (BlockIndex exit : f.exits) add_edge(exit, *b, EdgeRelation::FlowsTo);
    }
    std::vector<BlockIndex> breaks = std::move(loops_.back().breaks);
    loops_.pop_back();
    // The loop is left through its header, or through a break past an else
    // (Python's for/while else runs when the header finds nothing more).
    std::vector<BlockIndex> exits{*b};
    Index alternative = field_child(a, grammar_.alternative_fields);
    if (alternative != kNone && has(alternative, kElseKind)) {
      Index else_body = find_clause_body(alternative);
      FlowFragment g = else_body == kNone ? FlowFragment{} : build_sequence(statement_list(else_body));
      if (g.entry) {
        add_edge(*b, *g.entry, EdgeRelation::FlowsTo);
        exits = std::move(g.exits);
      }
    }
    exits.insert(exits.end(), breaks.begin(), breaks.end());
    return {b, std::move(exits)};
  }

  FlowFragment build_try(Index a) {
    std::optional<BlockIndex> b = new_block("try", a);
    if (!b) return {};
    std::vector<BlockIndex> body_exits;
    Index body = field_child(a, grammar_.body_fields);
    if (body != kNone) {
      FlowFragment f = build_sequence(statement_list(body));
      if (f.entry) add_edge(*b, *f.entry, EdgeRelation::FlowsTo);
      body_exits = std::move(f.exits);
    }
    std::vector<Index> clauses;
    named_children(a, clauses);
    std::vector<BlockIndex> catch_exits;
    Index finally_clause = kNone;
    for (Index clause : clauses) {
      if (has(clause, kElseKind)) {
        // Python's try-else runs when the body raised nothing; the finally
        // follows it.
        Index else_body = find_clause_body(clause);
        FlowFragment g = else_body == kNone ? FlowFragment{} : build_sequence(statement_list(else_body));
        if (g.entry) {
          for (BlockIndex exit : body_exits) add_edge(exit, *g.entry, EdgeRelation::FlowsTo);
          body_exits = std::move(g.exits);
        }
      } else if (has(clause, kCatchKind)) {
        Index handler = find_clause_body(clause);
        if (handler == kNone) continue;
        FlowFragment h = build_sequence(statement_list(handler));
        if (h.entry) add_edge(*b, *h.entry, EdgeRelation::ThrowsTo);
        catch_exits.insert(catch_exits.end(), h.exits.begin(), h.exits.end());
      } else if (finally_clause == kNone && has(clause, kFinallyKind)) {
        finally_clause = clause;
      }
    }
    Index finally_body = finally_clause == kNone ? kNone : find_clause_body(finally_clause);
    if (finally_body == kNone) {
      body_exits.insert(body_exits.end(), catch_exits.begin(), catch_exits.end());
      return {b, std::move(body_exits)};
    }
    FlowFragment z = build_sequence(statement_list(finally_body));
    if (z.entry) {
      for (BlockIndex exit : body_exits) add_edge(exit, *z.entry, EdgeRelation::FlowsTo);
      for (BlockIndex exit : catch_exits) add_edge(exit, *z.entry, EdgeRelation::FlowsTo);
      // What no handler catches runs the finally too: without this edge a
      // finally after a body that always returns or raises read as code
      // that never runs.
      add_edge(*b, *z.entry, EdgeRelation::ThrowsTo);
    }
    return {b, std::move(z.exits)};
  }

  const FlatTree& tree_;
  std::string_view source_;
  std::string_view function_id_;
  const CfgGrammar& grammar_;
  const KindFlags& kinds_;
  std::uint64_t first_number_;
  std::vector<CfgBlock> blocks_;
  std::vector<IndexEdge> edges_;
  static constexpr std::size_t kScannedEdges = 32;
  std::vector<std::uint64_t> edge_list_;  // the keys while there are few
  std::unordered_set<std::uint64_t> edge_keys_;  // all keys once there are many
  ChildCursor cursor_;
  // The loops around the statement being built, innermost last, with the
  // breaks that leave each.
  struct LoopFrame {
    BlockIndex header;
    std::vector<BlockIndex> breaks;
  };
  std::vector<LoopFrame> loops_;
  // Each label's first statement (none once the name is labelled twice),
  // and each goto with the label it names.
  std::unordered_map<std::string_view, std::optional<BlockIndex>> labels_;
  std::vector<std::pair<BlockIndex, std::string_view>> gotos_;
};

}  // namespace

FunctionCfg build_for_function(const FlatTree& tree, FlatTree::Index function, std::string_view source,
                               std::string name, std::string_view function_id, const CfgGrammar& grammar,
                               std::uint64_t first_number) {
  CfgBuilder builder(tree, source, function_id, grammar, first_number);
  // Only the "body" field counts here, whatever the table's body fields say.
  Index body = tree.index_of(ts_node_child_by_field_id(tree.node(function), grammar.body), function);
  if (body != kNone) builder.build_sequence(builder.statement_list(body));
  return builder.finish(std::move(name));
}

FunctionCfg build_for_function(TSNode function, std::string_view source, std::string name,
                               std::string_view function_id, const CfgGrammar& grammar, std::uint64_t first_number) {
  if (ts_node_is_null(function)) return FunctionCfg{.name = std::move(name), .blocks = {}, .edges = {}};
  const FlatTree tree(function);
  return build_for_function(tree, 0, source, std::move(name), function_id, grammar, first_number);
}

std::string block_label(std::string_view kind) {
  if (kind.starts_with("for") || kind == "enhanced_for_statement") return "for";
  for (std::string_view prefix : {"while", "do", "loop", "return", "break", "continue"})
    if (kind.starts_with(prefix)) return std::string(prefix);
  return std::string(kind);
}

}  // namespace cfg
