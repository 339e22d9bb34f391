// C# code whose `#if` and `#else` branches each open a block the other
// closes (`#if MOBILE if (a) { #else if (a && b) { #endif`) reads to the
// grammar as both at once: one brace too many, and every member after it
// falls into the method above. Such a file is read as the build of each
// conditional's first branch, as the other languages' alternatives are.
// A branch that no compiler reads (`#if OLD_UNIFICATION` around code of an
// older dialect, `Type! that`) breaks the grammar the same way: such a
// file is read as the build that defines only what the file `#define`s.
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

// The source as a build defining no symbol but the file's own `#define`s
// reads it: every branch whose condition is false there, and every
// conditional directive, blanked as above; none when the source has no
// conditional. A condition it cannot read counts as true (its branch is
// kept, as the first branches are).
std::optional<std::string> csharp_undefined_symbols_build(std::string_view source);

// `tree`, made of a C# `source`: when it holds errors and the source has
// such branches, the first branches alone are parsed too, then the build
// of no symbols, and a tree holding fewer errors replaces it; `rewritten`
// then keeps its text.
void read_csharp_for_grammar(TSParser* parser, Language language, std::string_view source, SyntaxTree& tree,
                             std::optional<std::string>& rewritten, ParseDeadline& deadline);

}  // namespace parser
