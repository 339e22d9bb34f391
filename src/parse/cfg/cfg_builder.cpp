// The control-flow builder; see cfg_builder.h.
//
// Blocks are referred to by their index while building; ids are made once,
// when a block is created.
#include "parse/cfg/cfg_builder.h"

#include <optional>
#include <unordered_set>
#include <vector>

#include "parse/cfg/tree_reading.h"

namespace cfg {
namespace {

using parser::EdgeRelation;
using BlockIndex = std::uint32_t;

struct FlowFragment {
  std::optional<BlockIndex> entry;  // absent when nothing was built
  std::vector<BlockIndex> exits;    // where control leaves the fragment normally
};

class CfgBuilder {
 public:
  CfgBuilder(std::string_view function_id, const CfgGrammar& grammar, std::uint64_t first_number)
      : function_id_(function_id), grammar_(grammar), kinds_(grammar.kinds), first_number_(first_number) {}

  FlowFragment build_sequence(const std::vector<TSNode>& statements) {
    FlowFragment result;
    std::vector<BlockIndex> pending;
    for (TSNode statement : statements) {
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
  std::vector<TSNode> statement_list(TSNode node) {
    std::vector<TSNode> statements;
    if (!has(node, kBlockKind)) {
      statements.push_back(node);
      return statements;
    }
    for (;;) {
      statements.clear();
      cursor_.children(node, true, statements);
      if (!grammar_.table->spliced_kinds.empty()) splice(statements);
      if (statements.size() != 1 || !has(statements.front(), kBlockKind)) return statements;
      node = statements.front();
    }
  }

  void splice(std::vector<TSNode>& statements) {
    std::vector<TSNode> spliced;
    for (TSNode statement : statements) {
      if (has(statement, kSplicedKind)) cursor_.children(statement, true, spliced);
      else spliced.push_back(statement);
    }
    statements = std::move(spliced);
  }

  FunctionCfg finish(std::string name) {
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

  bool has(TSNode node, std::uint32_t kind) const { return (kinds_.of(node) & kind) != 0; }

  static std::uint64_t line_of(TSNode node) { return std::uint64_t{ts_node_start_point(node).row} + 1; }

  TSNode unwrap_statement(TSNode node) {
    if (!has(node, kWrapperKind) || ts_node_named_child_count(node) == 0) return node;
    return ts_node_named_child(node, 0);
  }

  // The body of a catch or finally clause: its body field, else its first
  // block-kind named child; a null node when it has neither.
  TSNode find_clause_body(TSNode clause) {
    TSNode body = first_field_child(clause, grammar_.body_fields);
    if (!ts_node_is_null(body)) return body;
    std::vector<TSNode> children;
    cursor_.children(clause, true, children);
    for (TSNode child : children)
      if (has(child, kBlockKind)) return child;
    return TSNode{};
  }

  std::optional<BlockIndex> new_block(std::string label, TSNode at) {
    if (blocks_.size() >= kMaxBlocksPerFunction) return std::nullopt;
    auto index = static_cast<BlockIndex>(blocks_.size());
    std::string id = "cfgblk:";
    id += function_id_;
    id += ':';
    id += std::to_string(first_number_ + index);
    blocks_.push_back({std::move(id), std::move(label), line_of(at)});
    return index;
  }

  void add_edge(BlockIndex from, BlockIndex to, EdgeRelation relation) {
    // Fewer than 2^16 blocks per function, so one integer keys the triple.
    std::uint64_t key = (std::uint64_t{from} << 32) | (std::uint64_t{to} << 8) |
                        static_cast<std::uint64_t>(relation);
    if (!edge_keys_.insert(key).second) return;
    edges_.push_back({from, to, relation});
  }

  FlowFragment build_statement(TSNode node) {
    TSNode a = unwrap_statement(node);
    std::string_view kind = ts_node_type(a);
    if (has(a, kIfKind)) return build_if(a);
    if (has(a, kLoopKind)) return build_loop(a, kind);
    if (has(a, kTryKind)) return build_try(a);
    std::optional<BlockIndex> b = new_block(block_label(kind), a);
    if (!b) return {};
    if (has(a, kReturnKind) || has(a, kBreakKind) || has(a, kContinueKind))
      return {b, {}};
    return {b, {*b}};
  }

  // Python and Lua keep a whole elif/else chain as repeated alternative
  // children of the first if; an elif clause then has no alternative of its
  // own, and its false path continues with the rest of that chain.
  FlowFragment build_if(TSNode a, std::vector<TSNode> inherited_alternatives = {}) {
    std::optional<BlockIndex> b = new_block("if", a);
    if (!b) return {};
    std::vector<BlockIndex> exits;
    TSNode consequence = first_field_child(a, grammar_.consequence_fields);
    if (!ts_node_is_null(consequence)) {
      FlowFragment f = build_sequence(statement_list(consequence));
      if (f.entry) add_edge(*b, *f.entry, EdgeRelation::TrueBranch);
      exits.insert(exits.end(), f.exits.begin(), f.exits.end());
    }
    std::vector<TSNode> alternatives = alternatives_of(a);
    if (alternatives.empty()) alternatives = std::move(inherited_alternatives);
    if (alternatives.empty()) {
      // The false path falls through from the if block itself.
      exits.push_back(*b);
      return {b, std::move(exits)};
    }
    TSNode alternative = alternatives.front();
    alternatives.erase(alternatives.begin());
    TSNode target = alternative;
    if (has(alternative, kElseKind)) target = else_target(alternative);
    TSNode unwrapped = unwrap_statement(target);
    FlowFragment g;
    if (has(unwrapped, kIfKind)) g = build_if(unwrapped, std::move(alternatives));  // else-if
    else if (has(unwrapped, kBlockKind)) g = build_sequence(statement_list(target));
    else g = build_statement(target);
    if (g.entry) add_edge(*b, *g.entry, EdgeRelation::FalseBranch);
    exits.insert(exits.end(), g.exits.begin(), g.exits.end());
    return {b, std::move(exits)};
  }

  // Every child under the first alternative field the node has, in order.
  std::vector<TSNode> alternatives_of(TSNode node) {
    std::vector<TSNode> found;
    for (TSFieldId field : grammar_.alternative_fields) {
      if (ts_node_is_null(ts_node_child_by_field_id(node, field))) continue;
      std::vector<TSNode> children;
      std::vector<TSFieldId> fields;
      cursor_.children(node, false, children, &fields);
      for (std::size_t i = 0; i < children.size(); ++i)
        if (fields[i] == field) found.push_back(children[i]);
      break;
    }
    return found;
  }

  // What an else clause stands for: its body, else its first named child
  // that is not a comment, else the clause itself.
  TSNode else_target(TSNode clause) {
    TSNode body = first_field_child(clause, grammar_.body_fields);
    if (!ts_node_is_null(body)) return body;
    std::vector<TSNode> children;
    cursor_.children(clause, true, children);
    for (TSNode child : children)
      if (std::string_view(ts_node_type(child)) != "comment") return child;
    return clause;
  }

  FlowFragment build_loop(TSNode a, std::string_view kind) {
    std::optional<BlockIndex> b = new_block(block_label(kind), a);
    if (!b) return {};
    TSNode body = first_field_child(a, grammar_.body_fields);
    if (!ts_node_is_null(body)) {
      FlowFragment f = build_sequence(statement_list(body));
      if (f.entry) add_edge(*b, *f.entry, EdgeRelation::FlowsTo);
      for (BlockIndex exit : f.exits) add_edge(exit, *b, EdgeRelation::FlowsTo);
    }
    // The loop is left only through its header.
    return {b, {*b}};
  }

  FlowFragment build_try(TSNode a) {
    std::optional<BlockIndex> b = new_block("try", a);
    if (!b) return {};
    std::vector<BlockIndex> body_exits;
    TSNode body = first_field_child(a, grammar_.body_fields);
    if (!ts_node_is_null(body)) {
      FlowFragment f = build_sequence(statement_list(body));
      if (f.entry) add_edge(*b, *f.entry, EdgeRelation::FlowsTo);
      body_exits = std::move(f.exits);
    }
    std::vector<TSNode> clauses;
    cursor_.children(a, true, clauses);
    std::vector<BlockIndex> catch_exits;
    TSNode finally_clause{};
    for (TSNode clause : clauses) {
      if (has(clause, kCatchKind)) {
        TSNode handler = find_clause_body(clause);
        if (ts_node_is_null(handler)) continue;
        FlowFragment h = build_sequence(statement_list(handler));
        if (h.entry) add_edge(*b, *h.entry, EdgeRelation::ThrowsTo);
        catch_exits.insert(catch_exits.end(), h.exits.begin(), h.exits.end());
      } else if (ts_node_is_null(finally_clause) && has(clause, kFinallyKind)) {
        finally_clause = clause;
      }
    }
    TSNode finally_body = ts_node_is_null(finally_clause) ? TSNode{} : find_clause_body(finally_clause);
    if (ts_node_is_null(finally_body)) {
      body_exits.insert(body_exits.end(), catch_exits.begin(), catch_exits.end());
      return {b, std::move(body_exits)};
    }
    FlowFragment z = build_sequence(statement_list(finally_body));
    if (z.entry) {
      for (BlockIndex exit : body_exits) add_edge(exit, *z.entry, EdgeRelation::FlowsTo);
      for (BlockIndex exit : catch_exits) add_edge(exit, *z.entry, EdgeRelation::FlowsTo);
    }
    return {b, std::move(z.exits)};
  }

  std::string_view function_id_;
  const CfgGrammar& grammar_;
  const KindFlags& kinds_;
  std::uint64_t first_number_;
  std::vector<CfgBlock> blocks_;
  std::vector<IndexEdge> edges_;
  std::unordered_set<std::uint64_t> edge_keys_;
  ChildCursor cursor_;
};

}  // namespace

FunctionCfg build_for_function(TSNode function, std::string name, std::string_view function_id,
                               const CfgGrammar& grammar, std::uint64_t first_number) {
  CfgBuilder builder(function_id, grammar, first_number);
  // Only the "body" field counts here, whatever the table's body fields say.
  TSNode body = ts_node_child_by_field_id(function, grammar.body);
  if (!ts_node_is_null(body)) builder.build_sequence(builder.statement_list(body));
  return builder.finish(std::move(name));
}

std::string block_label(std::string_view kind) {
  if (kind.starts_with("for") || kind == "enhanced_for_statement") return "for";
  for (std::string_view prefix : {"while", "do", "loop", "return", "break", "continue"})
    if (kind.starts_with(prefix)) return std::string(prefix);
  return std::string(kind);
}

}  // namespace cfg
