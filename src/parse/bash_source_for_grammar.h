// Bash the grammar cannot read: a `$` that starts no expansion (`sed
// s/:$//`, `a$|b`: bash keeps it as a plain character), the read-write
// redirection `<>` (`: <>/dev/tty`), an escaped character right after an
// expansion (a case pattern `$MIME\;*)`) and a test `[ ... ]` holding an
// escaped parenthesis or comparison (`[ \( -h "$a" \) -o ... ]`). Each can
// turn the rest of a script into one error, and every function after it
// is lost (xdg-utils' scripts lost 37 of 42, xdg-settings 17, dpkg's
// maintainer script helper 8). Such a file is read again with them
// rewritten in place, offsets and line breaks kept, and that tree is kept
// only when it holds fewer errors.
#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>

#include "parse/language.h"
#include "parse/parse_source_file.h"
#include "parse/parse_time_limit.h"

namespace parser {

// The source with each plain `$` written `_`, each `<>` written `< `, an
// escape after an expansion (`$M\;`) written `__` and the backslash of an
// escaped parenthesis or comparison in a test written ` `; none when it
// holds none of them.
std::optional<std::string> bash_source_for_grammar(std::string_view source);

// `tree`, made of a Bash `source`: when it holds errors and the source has
// such text, the rewritten source is parsed too, and that tree replaces it
// if it holds fewer errors; `rewritten` then keeps its text.
void read_bash_for_grammar(TSParser *parser, Language language, std::string_view source, SyntaxTree &tree,
                           std::optional<std::string> &rewritten, ParseDeadline &deadline);

}  // namespace parser
