// The tree and language a control-flow or def-use analysis works on: a
// parse with a parser of its own (no cache, nothing kept between calls), or
// the tree the caller still holds, and the language of a pass's file path.
#pragma once

#include <memory>
#include <string_view>

#include <tree_sitter/api.h>

#include "parse/language.h"
#include "parse/parse_source_file.h"

namespace cfg {

using OwnedTree = parser::SyntaxTree;

// A fresh parse of the whole text; null when the language has no grammar,
// the grammar's ABI version lies outside 13 to 15, or parsing fails.
OwnedTree parse_fresh(parser::Language language, std::string_view source);

// The root to walk: that of `given` when it was parsed with the language's
// grammar (the caller vouches that it was parsed from `source`), else that of
// a fresh parse, kept alive in `holder`. A null node when neither exists.
TSNode tree_root_for(parser::Language language, std::string_view source, const TSTree* given,
                     OwnedTree& holder);

// The language of a file path as the per-file passes choose it: the text
// after the last "." (the whole path without one), empty when that text holds
// a "/" or "\", mapped by extension. "bin/run" has no language. Given the
// file's text, a ".h" header that reads as C++ is C++, as its parse took it.
parser::Language pass_language(std::string_view file_path, std::string_view source = {});

}  // namespace cfg
