// The walker table of each language (a language without one yields only its
// FILE entity) and the entry that runs the shared walk with it.
#pragma once

#include <tree_sitter/api.h>

#include <vector>

#include "parse/code_records.h"
#include "parse/language.h"
#include "parse/walker.h"

namespace parser {

// nullptr when the language has no walker yet.
const WalkerTable* walker_table(Language language);

const WalkerTable& python_walker_table();
const WalkerTable& javascript_walker_table();
const WalkerTable& go_walker_table();
const WalkerTable& java_walker_table();
const WalkerTable& csharp_walker_table();
const WalkerTable& php_walker_table();
const WalkerTable& rust_walker_table();
const WalkerTable& c_walker_table();
const WalkerTable& cpp_walker_table();
const WalkerTable& ruby_walker_table();
const WalkerTable& bash_walker_table();
const WalkerTable& haskell_walker_table();
const WalkerTable& julia_walker_table();
const WalkerTable& elixir_walker_table();
const WalkerTable& swift_walker_table();
const WalkerTable& lua_walker_table();
const WalkerTable& dart_walker_table();
const WalkerTable& scala_walker_table();
const WalkerTable& zig_walker_table();

// After the JavaScript walk: drops the second names given to what the file
// does not define as a function or class (`module.exports = router`).
void settle_javascript_aliases(std::vector<ParsedEntity>& entities);

}  // namespace parser
