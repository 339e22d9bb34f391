// The control-flow and def-use tables against the pinned grammars: every
// node kind and field name they list exists there, except the few listed
// below, which other versions of those grammars use and which simply never
// match here. A grammar bump that renames a kind shows up as a new entry.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "parse/cfg/cfg_language_table.h"
#include "parse/dataflow/dfg_language_table.h"
#include "parse/grammars.h"

namespace {

using parser::Language;

// A kind counts as present whether the grammar has it as a named node or as an anonymous token
// such as a keyword. The runtime looks up one sort at a time, so both are tried; symbol 0 is its
// answer for no match. The length is passed along because a string_view need not end in a null
// byte.
bool has_kind(const TSLanguage* grammar, std::string_view kind) {
  for (bool named : {true, false})
    if (ts_language_symbol_for_name(grammar, kind.data(), static_cast<uint32_t>(kind.size()), named) != 0)
      return true;
  return false;
}

bool has_field(const TSLanguage* grammar, std::string_view field) {
  return ts_language_field_id_for_name(grammar, field.data(), static_cast<uint32_t>(field.size())) != 0;
}

using Lists = std::vector<const std::vector<std::string_view>*>;

// Appends one row per absent name, such as "Go kind else_clause", and carries on after a miss, so
// that one run shows the whole difference. The rows gather over the languages in the caller's
// vector, and a name absent from two lists of one table gives two rows.
void collect_missing(Language language, const Lists& kinds, const Lists& fields, std::vector<std::string>& missing) {
  const TSLanguage* grammar = parser::grammar_for(language);
  std::string lang(parser::language_name(language));
  for (const auto* list : kinds)
    for (std::string_view kind : *list)
      if (!has_kind(grammar, kind)) missing.push_back(lang + " kind " + std::string(kind));
  for (const auto* list : fields)
    for (std::string_view field : *list)
      if (!has_field(grammar, field)) missing.push_back(lang + " field " + std::string(field));
}

TEST(FlowTables, ControlFlowNamesExistInPinnedGrammars) {
  std::vector<std::string> missing;
  for (Language language : parser::grammar_languages()) {
    const cfg::CfgLanguageTable* t = cfg::cfg_table(language);
    // A language may have a grammar but no flow table; there is nothing to compare for it.
    if (!t) continue;
    collect_missing(language,
                    {&t->function_kinds, &t->block_kinds, &t->wrapper_kinds, &t->if_kinds, &t->loop_kinds,
                     &t->try_kinds, &t->catch_kinds, &t->finally_kinds, &t->else_kinds, &t->return_kinds,
                     &t->break_kinds, &t->continue_kinds, &t->spliced_kinds, &t->labeled_kinds,
                     &t->conditional_kinds},
                    {&t->consequence_fields, &t->alternative_fields, &t->body_fields}, missing);
  }
  // The match is exact both ways: a new missing name fails, and so does a listed one that a
  // grammar starts to have, which must then leave this list. Order is left open, so rearranging
  // the languages or lists changes nothing.
  EXPECT_THAT(missing, ::testing::UnorderedElementsAre("Python kind except_group_clause", "Go kind else_clause",
                                                       "Php field consequence", "Java kind else_clause",
                                                       "Dart kind function_declaration"));
}

TEST(FlowTables, DefUseNamesExistInPinnedGrammars) {
  std::vector<std::string> missing;
  for (Language language : parser::grammar_languages()) {
    const dataflow::DfgLanguageTable* t = dataflow::dfg_table(language);
    if (!t) continue;
    // The table holds this kind as a single name, so it is wrapped in a vector to go through the
    // same check as the lists. Lists stores pointers, hence a named local that outlives the call.
    std::vector<std::string_view> identifier{t->identifier_kind};
    collect_missing(language,
                    {&t->function_kinds, &t->assignment_kinds, &t->parameter_kinds, &identifier, &t->member_kinds,
                     &t->for_loop_kinds, &t->keyword_argument_kinds, &t->comprehension_kinds},
                    {&t->left_fields, &t->right_fields}, missing);
  }
  EXPECT_THAT(missing, ::testing::UnorderedElementsAre("Dart kind function_declaration", "Dart kind member_expression"));
}

}  // namespace
