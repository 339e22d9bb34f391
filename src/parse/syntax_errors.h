// How many syntax-error and missing nodes tree-sitter finds in a text, and
// the constructs its grammars accept that the language refuses (a Python
// block without a statement, statements of one Python block that do not
// line up): the check that tells whether an edit left a file parseable.
// Pure; safe from any thread (each call parses with a parser of its own).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <tree_sitter/api.h>

#include "parse/language.h"

namespace parser {

// None when the language has no grammar or the text cannot be parsed.
std::optional<std::uint64_t> count_syntax_errors(Language language, std::string_view text);

// The same count over a tree already parsed.
std::uint64_t count_syntax_errors(Language language, TSNode root);

}  // namespace parser
