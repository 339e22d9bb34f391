// The node kinds and field names the def-use analysis reads, one table per
// language. One set of walkers serves every language; a language without a
// table gets no def-use pairs (never an error).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "parse/cfg/tree_reading.h"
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
  // Comprehensions whose loop variables live in the comprehension alone:
  // their clauses are read before their "body" (the element), and the
  // names they bind are forgotten after it.
  std::vector<std::string_view> comprehension_kinds;
};

// nullptr for a language without a table. JavaScript, TypeScript and Tsx
// share one table.
const DfgLanguageTable* dfg_table(parser::Language language);

// Definition targets and parameters of these kinds are looked into child by
// child, whatever the language.
const std::vector<std::string_view>& pattern_kinds();

// C and C++ declarators around the declared name (`*p`, `&r`, `a[n]`,
// `(*cb)(int)`): a definition target or parameter of one of these kinds
// defines the name inside it, found through its "declarator" field (or its
// first named child where it has no such field), never its size or
// parameters.
const std::vector<std::string_view>& declarator_wrapper_kinds();

// Leaves that name a variable under a kind of their own: JavaScript's
// `{ a }` in a destructuring target defines a, in an object literal reads
// it.
const std::vector<std::string_view>& shorthand_binding_kinds();
const std::vector<std::string_view>& shorthand_use_kinds();

// The bit of each kind list of a table (and of the pattern kinds) in its
// KindFlags.
enum DfgKind : std::uint32_t {
  kFunctionKind = 1u << 0,
  kAssignmentKind = 1u << 1,
  kParameterKind = 1u << 2,
  kIdentifierKind = 1u << 3,
  kMemberKind = 1u << 4,
  kForLoopKind = 1u << 5,
  kKeywordArgumentKind = 1u << 6,
  kPatternKind = 1u << 7,
  // An assignment kind whose name says it also reads its target ("augmented",
  // "compound", or Ruby's "operator_assignment"): x += 1 reads x first.
  kCompoundAssignmentKind = 1u << 8,
  kDeclaratorWrapperKind = 1u << 9,
  kComprehensionKind = 1u << 10,
  kShorthandBindingKind = 1u << 11,
  kShorthandUseKind = 1u << 12,
};

// The language's table resolved against its own grammar: kind bits by
// symbol and field ids. Built once per process, then only read; nullptr
// where dfg_table is.
struct DfgGrammar {
  const DfgLanguageTable* table = nullptr;
  cfg::KindFlags kinds;
  std::vector<TSFieldId> left_fields;
  std::vector<TSFieldId> right_fields;
  TSFieldId body = 0;
  TSFieldId value = 0;       // the read part of a keyword argument
  TSFieldId name = 0;        // also a parameter's defined part, with the next two
  TSFieldId declarator = 0;
  TSFieldId pattern = 0;
  TSFieldId operator_field = 0;  // `x += 1` in Go, Java, C and the like: one assignment kind for both
};
const DfgGrammar* dfg_grammar(parser::Language language);

}  // namespace dataflow
