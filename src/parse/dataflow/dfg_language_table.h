// The node kinds and field names the def-use analysis reads, one table per
// language. One set of walkers serves every language; a language without a
// table gets no def-use pairs (never an error).
#pragma once

#include <string_view>
#include <vector>

#include "parse/language.h"

namespace dataflow {

struct DfgLanguageTable {
  std::vector<std::string_view> function_kinds;    // analysis units, never entered from outside
  std::vector<std::string_view> assignment_kinds;  // assign, or declare with a value
  std::vector<std::string_view> parameter_kinds;   // parameter-list nodes
  std::string_view identifier_kind;                // the one kind that names a variable
  std::vector<std::string_view> member_kinds;      // only the object part is read
  std::vector<std::string_view> for_loop_kinds;    // for-each loops binding a variable
  std::vector<std::string_view> left_fields;       // the defined part, tried in order
  std::vector<std::string_view> right_fields;      // the value part, tried in order
  std::vector<std::string_view> keyword_argument_kinds;  // only the "value" child is read
};

// nullptr for a language without a table. JavaScript, TypeScript and Tsx
// share one table.
const DfgLanguageTable* dfg_table(parser::Language language);

// Definition targets and parameters of these kinds are looked into child by
// child, whatever the language.
bool is_pattern_kind(std::string_view kind);

}  // namespace dataflow
