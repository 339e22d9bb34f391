// C# code whose `#if` and `#else` branches each open a block the other
// closes (`#if MOBILE if (a) { #else if (a && b) { #endif`) reads to the
// grammar as both at once: one brace too many, and every member after it
// falls into the method above. Such a file is read as the build of each
// conditional's first branch, as the other languages' alternatives are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "parse/language.h"
#include "parse/parse_source_file.h"
#include "parse/parse_time_limit.h"

namespace parser {

// The source with the lines of every `#elif` and `#else` branch and the
// conditional directives themselves blanked to spaces, offsets and line
// breaks kept; none when no conditional has such a branch.
std::optional<std::string> csharp_first_branches_only(std::string_view source);

// `tree`, made of a C# `source`: when it holds errors and the source has
// such branches, the first branches alone are parsed too, and that tree
// replaces it if it holds fewer errors; `rewritten` then keeps its text.
void read_csharp_for_grammar(TSParser* parser, Language language, std::string_view source, SyntaxTree& tree,
                             std::optional<std::string>& rewritten, ParseDeadline& deadline);

}  // namespace parser
