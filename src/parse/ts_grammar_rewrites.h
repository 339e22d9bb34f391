// TypeScript the pinned grammar cannot read, written in place (same rows,
// columns and byte offsets) so that the parse keeps what follows it.
//
// The grammar fails, and often loses the rest of the file with it, on
//   - generic call signatures one a line with no `;` (ts_signature_lines.h);
//   - variance modifiers of type parameters (`interface Api<in out T>`,
//     `class Queue<out A>`), which TypeScript has taken since 4.7: read as
//     the parameter's name, with the real name an error;
//   - escapes inside a template literal type (`` type M = `use \`${T}\``
//     ``): one such alias made every declaration after it part of an error
//     that spanned its whole file.
// The checker reads all three; the rewriting blanks the modifiers and the
// escapes, and separates the signature lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "parse/language.h"
#include "parse/parse_source_file.h"
#include "parse/parse_time_limit.h"

namespace parser {

// The source with each `in`, `out` or `in out` that opens a type
// parameter (after `<` or `,`, before the parameter's name and then `,`,
// `>`, `=` or `extends`) blanked; comments, strings and templates are left
// as they are. None when there is none.
std::optional<std::string> ts_variance_blanked(std::string_view source);

// The source with every escape (`\` and the character after it) blanked in
// the template literals of type aliases (`type M = `...``, the alias's
// statement starting its line); none when there is none.
std::optional<std::string> ts_template_type_escapes_blanked(std::string_view source);

// `tree`, which `parser` made of a TypeScript or TSX `source`: when it
// holds errors, the source with the rewritings above is parsed too, and
// that tree replaces it if it holds fewer; `rewritten` then keeps the text
// it was made of (the same offsets). Every parse the graph's passes read
// goes through here, so they all see one tree. The second parse runs
// within what is left of `deadline` (the file's); when that runs out the
// first tree stays.
void read_typescript_for_grammar(TSParser* parser, Language language, std::string_view source, SyntaxTree& tree,
                                 std::optional<std::string>& rewritten, ParseDeadline& deadline);

}  // namespace parser
