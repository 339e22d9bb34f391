// Control-flow graphs of named functions; see function_cfg.h.
#include "parse/cfg/function_cfg.h"

#include "parse/cfg/cfg_builder.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/syntax_readers.h"

namespace cfg {

std::vector<TSNode> collect_function_nodes(TSNode root, const CfgLanguageTable& table) {
  return collect_nodes(root, [&](std::string_view kind) { return contains_kind(table.function_kinds, kind); });
}

std::string function_name_of(TSNode function, std::string_view source) {
  TSNode name = parser::child_by_field(function, "name");
  if (!ts_node_is_null(name)) return utf8_text(name, source);
  TSNode declarator = parser::child_by_field(function, "declarator");
  TSNode identifier = first_descendant_of_kind(declarator, "identifier");
  return ts_node_is_null(identifier) ? std::string() : utf8_text(identifier, source);
}

std::vector<FunctionCfg> build_function_cfg(std::string_view source, std::string_view function_name,
                                            parser::Language language) {
  std::vector<FunctionCfg> graphs;
  const CfgLanguageTable* table = cfg_table(language);
  if (!table) return graphs;
  OwnedTree tree = parse_fresh(language, source);
  if (!tree) return graphs;
  for (TSNode function : collect_function_nodes(ts_tree_root_node(tree.get()), *table)) {
    std::string name = function_name_of(function, source);
    if (name != function_name) continue;
    graphs.push_back(build_for_function(function, name, name, *table));
  }
  return graphs;
}

}  // namespace cfg
