// The per-file def-use pass; see dfg_pass.h.
#include "parse/dataflow/dfg_pass.h"

#include <functional>
#include <unordered_map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "parse/cfg/fresh_parse.h"
#include "parse/flow_ids.h"
#include "parse/dataflow/def_use.h"
#include "parse/dataflow/dfg_language_table.h"
#include "parse/enclosing_entity.h"
#include "parse/line_base.h"

namespace dataflow {
namespace {

struct OwnerVariableHash {
  std::size_t operator()(const std::pair<const std::string*, std::string_view>& key) const {
    return std::hash<const void*>{}(key.first) ^ (std::hash<std::string_view>{}(key.second) << 1);
  }
};

}  // namespace

cfg::PassOutput dfg_pass(std::string_view file_path, std::string_view source, const parser::ParsedFile& file,
                         const TSTree* tree) {
  cfg::PassOutput out;
  parser::Language language = cfg::pass_language(file_path, source);
  if (!dfg_table(language)) return out;
  cfg::OwnedTree own_tree;
  TSNode root = cfg::tree_root_for(language, source, tree, own_tree);
  if (ts_node_is_null(root)) return out;
  graph::EnclosingEntityIds owners(file_path, file.entities);
  const cfg::FlatTree flat(root);
  return dfg_pass_over(file_path, source, flat, function_indexes(flat, language), owners);
}

cfg::PassOutput dfg_pass_over(std::string_view file_path, std::string_view source, const cfg::FlatTree& tree,
                              const std::vector<cfg::FlatTree::Index>& functions, graph::EnclosingEntityIds& owners) {
  if (functions.empty()) return {};
  const std::vector<DefUseEdge> pairs = def_use_edges_of(tree, functions, source, cfg::pass_language(file_path, source));
  return dfg_pass_from_pairs(file_path, pairs, owners);
}

cfg::PassOutput dfg_pass_from_pairs(std::string_view file_path, const std::vector<DefUseEdge>& pairs,
                                    graph::EnclosingEntityIds& owners) {
  cfg::PassOutput out;
  auto& [nodes, edges] = out;
  // Entities that share a stored id have owner strings of equal text: each
  // owner string stands for the first one of its text, so that (owner,
  // variable) pairs are compared by pointer and name, not by the owner's
  // whole text. An edge is made for the first pair of each (owner text,
  // variable); its variable id determines the node.
  std::unordered_map<const std::string*, const std::string*> canonical_owner;
  std::unordered_map<std::string_view, const std::string*> owner_of_text;
  std::unordered_set<std::pair<const std::string*, std::string_view>, OwnerVariableHash> handled;
  struct First {
    const std::string* owner;
    const DefUseEdge* pair;
  };
  std::vector<First> firsts;
  for (const DefUseEdge& pair : pairs) {
    const std::string* owner = &owners.id_for(pair.def_line, graph::LineSpan::through_end);
    auto [known, added] = canonical_owner.try_emplace(owner, owner);
    if (added) known->second = owner_of_text.try_emplace(*owner, owner).first->second;
    owner = known->second;
    if (handled.insert({owner, pair.variable}).second) firsts.push_back({owner, &pair});
  }
  // The edge list does not grow past this, so the views of `variable_ids`
  // into its targets stay valid.
  edges.reserve(firsts.size());
  nodes.reserve(firsts.size());
  std::unordered_set<std::string_view> variable_ids;
  for (const auto& [owner, pair] : firsts) {
    parser::CodeEdge& edge = edges.emplace_back();
    edge.source = *owner;
    edge.target.reserve(parser::kFlowVariableIdPrefix.size() + owner->size() + 1 + pair->variable.size());
    edge.target += parser::kFlowVariableIdPrefix;
    edge.target += *owner;
    edge.target += ':';
    edge.target += pair->variable;
    edge.target_name = pair->variable;
    edge.call_line = pair->def_line;
    edge.relation = parser::EdgeRelation::DefUse;
    if (!variable_ids.insert(edge.target).second) continue;
    parser::CodeNode& node = nodes.emplace_back();
    node.id = edge.target;
    node.name = pair->variable;
    node.node_type = "variable";
    node.file_path = std::string(file_path);
    // Stored as every code node's line is, a zero-based row; the edge keeps
    // the one-based line, as call lines do.
    node.start_line = node.end_line = graph::stored_row(static_cast<std::int64_t>(pair->def_line));
  }
  return out;
}

}  // namespace dataflow
