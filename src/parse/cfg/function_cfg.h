// The control-flow graphs of the functions of one source text that bear a
// given name: what the control-flow and code-property tools show.
//
// Each call parses afresh with its own parser and keeps nothing; calls share
// nothing, so any thread may make them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/cfg/cfg_language_table.h"
#include "parse/cfg/cfg_records.h"
#include "parse/language.h"

namespace cfg {

// One graph per function named exactly `function_name` (several when the
// name is overloaded or repeated), in tree order, each numbered from 0 under
// "cfgblk:" + name + ":". Empty for a language without a table or a failed
// parse.
std::vector<FunctionCfg> build_function_cfg(std::string_view source, std::string_view function_name,
                                            parser::Language language);

// Every function node under `root`, pre-order: nested functions follow the
// one that encloses them.
std::vector<TSNode> collect_function_nodes(TSNode root, const KindFlags& kinds);

// The text of the "name" field; else the first "identifier" inside the
// "declarator" field (a C function); else empty. Empty too when not UTF-8.
std::string function_name_of(TSNode function, std::string_view source);

}  // namespace cfg
