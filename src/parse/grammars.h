// The pinned tree-sitter grammar of each language (linked statically).
#pragma once

#include <tree_sitter/api.h>

#include "parse/language.h"

namespace parser {

// The grammar of `language`; nullptr for Astro and Unknown.
const TSLanguage* grammar_for(Language language);

// The SQL grammar, built for the lineage pass; no Language maps to it.
const TSLanguage* sql_grammar();

}  // namespace parser
