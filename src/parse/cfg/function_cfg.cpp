// Control-flow graphs of named functions; see function_cfg.h.
#include "parse/cfg/function_cfg.h"

#include "parse/cfg/cfg_builder.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/cfg/tree_reading.h"
#include "parse/syntax_readers.h"

namespace cfg {

std::vector<TSNode> collect_function_nodes(TSNode root, const KindFlags& kinds) {
  // The kind's bits are masked, not compared for equality, so a kind that sits in other lists of
  // the table as well still counts as a function.
  return collect_nodes(root, [&](TSNode node) { return (kinds.of(node) & kFunctionKind) != 0; });
}

std::string function_name_of(TSNode function, std::string_view source) {
  TSNode name = parser::child_by_field(function, "name");
  if (!ts_node_is_null(name)) return utf8_text(name, source);
  TSNode declarator = parser::child_by_field(function, "declarator");
  // Pre-order meets the declared name before the parameters: in C, int *f(int a) gives f, not a. A
  // null declarator yields a null node here, hence the empty name.
  TSNode identifier = declared_name(declarator, "identifier");
  return ts_node_is_null(identifier) ? std::string() : utf8_text(identifier, source);
}

std::vector<FunctionCfg> build_function_cfg(std::string_view source, std::string_view function_name,
                                            parser::Language language) {
  std::vector<FunctionCfg> graphs;
  const CfgGrammar* grammar = cfg_grammar(language);
  if (!grammar) return graphs;
  // The nodes walked below point into this tree, so it has to live until the loop ends.
  OwnedTree tree = parse_fresh(language, source);
  if (!tree) return graphs;
  for (TSNode function : collect_function_nodes(ts_tree_root_node(tree.get()), grammar->kinds)) {
    std::string name = function_name_of(function, source);
    // An empty function_name selects the functions for which no name was found.
    if (name != function_name) continue;
    // Two overloads of run both get a block cfgblk:run:0, so ids are unique within one graph only.
    graphs.push_back(build_for_function(function, source, name, name, *grammar));
  }
  return graphs;
}

}  // namespace cfg
