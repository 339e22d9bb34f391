// The node kinds and field names the control-flow builder reads, one table
// per language. One builder algorithm serves every language; a language
// without a table gets no control-flow graph (never an error).
#pragma once

#include <string_view>
#include <vector>

#include "parse/language.h"

namespace cfg {

struct CfgLanguageTable {
  // Node kinds.
  std::vector<std::string_view> function_kinds;
  std::vector<std::string_view> block_kinds;    // named children are a statement list
  std::vector<std::string_view> wrapper_kinds;  // stand for their first named child
  std::vector<std::string_view> if_kinds;
  std::vector<std::string_view> loop_kinds;
  std::vector<std::string_view> try_kinds;
  std::vector<std::string_view> catch_kinds;
  std::vector<std::string_view> finally_kinds;
  std::vector<std::string_view> else_kinds;
  std::vector<std::string_view> return_kinds;
  std::vector<std::string_view> break_kinds;
  std::vector<std::string_view> continue_kinds;
  // Kinds whose named children stand in a statement list in their place.
  std::vector<std::string_view> spliced_kinds;
  // Field names, each list tried in order.
  std::vector<std::string_view> consequence_fields;
  std::vector<std::string_view> alternative_fields;
  std::vector<std::string_view> body_fields;
};

// nullptr for a language without a table. JavaScript, TypeScript and Tsx
// share one table.
const CfgLanguageTable* cfg_table(parser::Language language);

bool contains_kind(const std::vector<std::string_view>& kinds, std::string_view kind);

}  // namespace cfg
