// The types a JavaScript file's documentation comments declare (`@param
// {Item} item`, `@type {Map<number, Item>}`, `@return {Doc}`), which the
// TypeScript checker reads in a `.js` file as it reads a `.ts` file's
// annotations. Text only: what a comment says, never what would be
// inferred.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace parser {

// The `/** ... */` comment written right before `node` (only blanks
// between, blank lines among them), read from the statement, declaration,
// class member or object property that holds it: a function given as a
// declarator's value is documented before its `const`, a method before
// the method. "" when there is none.
std::string_view jsdoc_before(TSNode node, std::string_view source);

// The `/** @type {T} */` comment a parenthesised value is cast by
// (`/** @type {Item} */ (n.right)`), written right before the parenthesis;
// "" when there is none.
std::string_view jsdoc_cast_of(TSNode value, std::string_view source);

// The type of a tag of `doc`: "param" (or "arg", "argument") for the
// parameter `name`, "type", "return" (or "returns"); nullopt when the
// comment has no such tag or writes no type. The type as written between
// its braces, on one line.
std::optional<std::string> jsdoc_tag_type(std::string_view doc, std::string_view tag, std::string_view name = {});

// A type written in a comment as a TypeScript annotation would write it:
// `?Foo`, `Foo=` and `!Foo` are Foo (nullable, optional, non-null), `import('./x').Foo`
// is Foo, `*` is nothing. "" when it is no type a call can be told by.
std::string jsdoc_annotation_text(std::string_view written);

// The module a comment's type names whole (`import('../core/request.js')`,
// no name after it): the type is what that module exports. nullopt for
// any other type.
std::optional<std::string> jsdoc_whole_module(std::string_view written);

// The type text a whole module's export is bound as
// (`import('../core/request.js')`), which names no class itself: a call on
// it is the method of the class the module exports (jsdoc_module_of_type).
std::string jsdoc_module_type(std::string_view module);
// The module of a jsdoc_module_type; nullopt for any other type.
std::optional<std::string_view> jsdoc_module_of_type(std::string_view type);

// What a parameter or local documented as a union of several classes
// (`@param {UpdateEncoderV1 | UpdateEncoderV2} encoder`) is bound to:
// "(A|B)", which names no class itself (a call on it is made once for
// each member: jsdoc_union_members). No written type reads so.
std::string jsdoc_union_text(const std::vector<std::string>& classes);

// The classes of a jsdoc_union_text; none for any other type.
std::vector<std::string_view> jsdoc_union_members(std::string_view type);

}  // namespace parser
