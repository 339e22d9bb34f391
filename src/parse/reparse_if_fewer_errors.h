// The grammar workarounds parse a rewritten text beside the source (C#'s
// first branches, TypeScript's separated signature lines); one rule decides
// which tree is kept, so each language's rewrite cannot make a file worse.
#pragma once

#include <optional>
#include <string>

#include <tree_sitter/api.h>

#include "parse/language.h"
#include "parse/parse_source_file.h"
#include "parse/parse_time_limit.h"

namespace parser {

// Parses `text` and keeps that tree in `tree` (and `text` in `rewritten`)
// only when it holds fewer syntax errors than `tree` does; otherwise both
// are left as they were.
void reparse_if_fewer_errors(TSParser* parser, Language language, std::string text, SyntaxTree& tree,
                             std::optional<std::string>& rewritten, ParseDeadline& deadline);

}  // namespace parser
