// What a JavaScript documentation comment's tags say a name holds, as the
// walker reads them: a parameter's, a field's or a variable's type and a
// function's result, and the annotation each type is read as.
#include <gtest/gtest.h>

#include "parse/jsdoc_types.h"

namespace {

TEST(JsdocTypes, TagsOfAComment) {
  // The shapes worth reading are a type broken over two lines, whose continuation star must vanish
  // and leave one space (`Map<number, Item>`), names in brackets with and without a default, and
  // `@param {Item}`, which has a type but no name to be found by.
  const std::string_view doc =
      "/**\n"
      " * Ask for an item; see {@link Doc} and user@example.com.\n"
      " * @param {Transaction} transaction\n"
      " * @param {Map<number,\n"
      " *   Item>} [items] Kept.\n"
      " * @arg {string} [name='x']\n"
      " * @param {?Doc=} doc\n"
      " * @param {Item}\n"
      " * @returns {Array<Item>|null}\n"
      " */";
  // Lookups use one spelling for each tag: "param" must also find `@arg`, and "return" must find
  // `@returns`. Modifiers such as `?` and `=` stay in the text here.
  const std::vector<std::tuple<std::string_view, std::string_view, std::optional<std::string>>> cases = {
      {"param", "transaction", "Transaction"},
      {"param", "items", "Map<number, Item>"},
      {"param", "name", "string"},
      {"param", "doc", "?Doc="},
      {"param", "missing", std::nullopt},
      {"param", "Doc", std::nullopt},  // the inline {@link Doc} is no tag
      {"return", "", "Array<Item>|null"},
      {"type", "", std::nullopt},
  };
  for (const auto& [tag, name, type] : cases) EXPECT_EQ(parser::jsdoc_tag_type(doc, tag, name), type) << tag << " " << name;
  EXPECT_EQ(parser::jsdoc_tag_type("/** @type {Map<Number,Number>} */", "type"), "Map<Number,Number>");
  // The brace never closes, so there is no type at all, rather than the part read so far.
  EXPECT_EQ(parser::jsdoc_tag_type("/** @type {Map<Number", "type"), std::nullopt);
}

TEST(JsdocTypes, TypesReadAsAnnotations) {
  // An empty annotation means the type names nothing usable. Nullability and optional marks fall
  // away, and an import prefix is dropped even inside type arguments, but an import with no member
  // after it leaves no name.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"Item", "Item"},
      {"?Doc=", "Doc"},
      {"!Doc", "Doc"},
      {"import('./Item.js').Item", "Item"},
      {"Array<import(\"../x\").ContentRef>", "Array<ContentRef>"},
      {"import('./x')", ""},
      {"*", ""},
      {"function(number):void", ""},
  };
  for (const auto& [written, annotation] : cases) EXPECT_EQ(parser::jsdoc_annotation_text(written), annotation) << written;
}

TEST(JsdocTypes, WholeModulesNamedByAType) {
  // The import has to be the entire type, spaces around it aside. A member, a wrapping type, a
  // space in the path or unmatched quotes each give nothing.
  const std::vector<std::pair<std::string_view, std::optional<std::string>>> cases = {
      {"import('../core/request.js')", "../core/request.js"},
      {" import(\"./dispatcher\") ", "./dispatcher"},
      {"import('./x').Item", std::nullopt},
      {"import('./a b')", std::nullopt},
      {"import('./x\")", std::nullopt},
      {"Array<import('./x')>", std::nullopt},
  };
  for (const auto& [written, module] : cases) EXPECT_EQ(parser::jsdoc_whole_module(written), module) << written;
  // A module path wrapped as a type must come back unchanged, while an ordinary type name must not
  // be taken for one.
  EXPECT_EQ(parser::jsdoc_module_of_type(parser::jsdoc_module_type("../core/request.js")), "../core/request.js");
  EXPECT_EQ(parser::jsdoc_module_of_type("Request"), std::nullopt);
}

}  // namespace
