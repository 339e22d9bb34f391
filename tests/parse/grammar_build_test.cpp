// Every grammar links, is accepted by the runtime and parses a trivial text.
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "parse/grammars.h"
#include "parse/language.h"

namespace {

// Takes each listed language through loading its grammar and parsing with it, then checks which
// language a file extension selects. The first test stops at the first language that fails, while
// the second goes through its whole table, since its expectations do not abort.
TEST(Grammars, EveryLanguageLoadsAndParses) {
  for (parser::Language language : parser::grammar_languages()) {
    const TSLanguage* grammar = parser::grammar_for(language);
    ASSERT_NE(grammar, nullptr) << parser::language_name(language);
    // Frees the parser even when an ASSERT below leaves the test early.
    std::unique_ptr<TSParser, decltype(&ts_parser_delete)> p(ts_parser_new(), ts_parser_delete);
    ASSERT_TRUE(ts_parser_set_language(p.get(), grammar)) << parser::language_name(language);
    std::string_view text = "x\n";
    TSTree* tree = ts_parser_parse_string(p.get(), nullptr, text.data(), text.size());
    ASSERT_NE(tree, nullptr);
    ts_tree_delete(tree);
  }
  // Astro is a known language without a grammar, so a null here is the expected answer, not the
  // failure it is in the loop.
  EXPECT_EQ(parser::grammar_for(parser::Language::Astro), nullptr);
  EXPECT_GE(ts_language_abi_version(parser::sql_grammar()), 13u);
}

TEST(Languages, FromExtension) {
  using parser::Language;
  struct Case { std::string_view ext; Language want; };
  // Extensions come without their dot, and case does not matter: "JSX" and "jsx" both give Tsx.
  for (const Case& c : {Case{"JSX", Language::Tsx}, {"jsx", Language::Tsx}, {"H", Language::C},
                        {"HPP", Language::Cpp}, {"lhs", Language::Haskell}, {"sc", Language::Scala},
                        {"bash", Language::Bash}, {"py", Language::Python}, {"PYI", Language::Python}, {"mjs", Language::JavaScript},
                        {"astro", Language::Astro}, {"", Language::Unknown}, {"cjs", Language::Unknown},
                        {"zsh", Language::Unknown}, {"mts", Language::Unknown}, {"pyw", Language::Unknown},
                        {"Makefile", Language::Unknown}})
    EXPECT_EQ(parser::language_from_extension(c.ext), c.want) << c.ext;
  EXPECT_EQ(parser::language_name(Language::CSharp), "CSharp");
}

}  // namespace
