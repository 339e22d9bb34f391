// Every node kind and field name a walker table reads exists in the pinned
// grammars it serves, so a grammar bump cannot silently empty a walker.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parse/grammars.h"
#include "parse/walkers.h"

namespace {

using parser::Language;

// Tries the name as a named node first, then as an anonymous token, since a table may list either;
// symbol 0 means the grammar has neither.
bool has_kind(const TSLanguage* grammar, std::string_view kind) {
  for (bool named : {true, false})
    if (ts_language_symbol_for_name(grammar, kind.data(), static_cast<uint32_t>(kind.size()), named) != 0)
      return true;
  return false;
}

bool has_field(const TSLanguage* grammar, std::string_view field) {
  return ts_language_field_id_for_name(grammar, field.data(), static_cast<uint32_t>(field.size())) != 0;
}

TEST(WalkerConformance, TableNamesExistInPinnedGrammars) {
  // Group the languages by table so dialect names can be checked across them.
  std::vector<std::pair<const parser::WalkerTable*, std::vector<Language>>> groups;
  for (Language language : parser::grammar_languages()) {
    const parser::WalkerTable* table = parser::walker_table(language);
    if (!table) continue;
    // Languages belong to one group when they share the very same table object: the address is
    // compared, not the contents.
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == table; });
    if (it == groups.end()) groups.push_back({table, {language}});
    else it->second.push_back(language);
  }
  // With no groups the loops below would check nothing and the test would pass.
  ASSERT_FALSE(groups.empty());
  for (const auto& [table, languages] : groups) {
    for (Language language : languages) {
      const TSLanguage* grammar = parser::grammar_for(language);
      std::string_view lang = parser::language_name(language);
      // A dialect kind may be absent from some languages sharing the table, so the rule check
      // below passes over it. The any_of check after the language loop still demands that at least
      // one of them has it.
      auto dialect = [&](std::string_view kind) {
        return std::find(table->dialect_kinds.begin(), table->dialect_kinds.end(), kind) !=
               table->dialect_kinds.end();
      };
      for (const auto& rule : table->rules) {
        if (!dialect(rule.kind)) {
          EXPECT_TRUE(has_kind(grammar, rule.kind)) << lang << ": kind " << rule.kind;
        }
        // An empty required_field names no field to look up. A field that is set must exist in
        // each language of the group, even where the rule's kind is a dialect one.
        if (!rule.required_field.empty()) {
          EXPECT_TRUE(has_field(grammar, rule.required_field)) << lang << ": field " << rule.required_field;
        }
      }
      // There is no dialect exemption here: a kind or field that only some of the group's
      // languages have belongs in the dialect lists, or this fails for the others.
      for (std::string_view kind : table->kinds_read)
        EXPECT_TRUE(has_kind(grammar, kind)) << lang << ": kind " << kind;
      for (std::string_view field : table->fields_read)
        EXPECT_TRUE(has_field(grammar, field)) << lang << ": field " << field;
    }
    for (std::string_view kind : table->dialect_kinds)
      EXPECT_TRUE(std::any_of(languages.begin(), languages.end(),
                              [&](Language l) { return has_kind(parser::grammar_for(l), kind); }))
          << "dialect kind " << kind;
    for (std::string_view field : table->dialect_fields)
      EXPECT_TRUE(std::any_of(languages.begin(), languages.end(),
                              [&](Language l) { return has_field(parser::grammar_for(l), field); }))
          << "dialect field " << field;
  }
}

TEST(WalkerConformance, EveryGrammarIsAcceptedByTheRuntime) {
  for (Language language : parser::grammar_languages()) {
    // The tree-sitter runtime refuses a grammar whose ABI version lies outside this range, and a
    // parser without a language yields no tree.
    uint32_t abi = ts_language_abi_version(parser::grammar_for(language));
    EXPECT_GE(abi, static_cast<uint32_t>(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION)) << parser::language_name(language);
    EXPECT_LE(abi, static_cast<uint32_t>(TREE_SITTER_LANGUAGE_VERSION)) << parser::language_name(language);
  }
}

}  // namespace
