// A function written as several clauses is one function: Haskell's
// equations (`bool True = ..` / `bool False = ..`) and Elixir's clauses
// (`def fact(0)` / `def fact(n)`) each stand as a declaration node of their
// own in the syntax tree, but a reader asking for `bool` wants all of it,
// a listing names it once, and every call of it reaches the same node
// rather than whichever clause came first.
#pragma once

#include <tree_sitter/api.h>

#include <string>
#include <string_view>

#include "parse/walker.h"

namespace parser {

// Whether `previous` (a declaration just before `node` under the same
// parent) is an earlier clause of the function `node` continues.
using SameFunction = bool (*)(TSNode previous, TSNode node, std::string_view source);

// When `node`'s previous sibling (comments passed over) is an earlier
// clause of the same function, as `same_function` decides, stretches that
// clause's entity (`name` of `kind` in the current scope) over `node`'s rows
// and returns true; the caller then records no entity of its own. False
// otherwise, nothing changed.
bool extends_previous_clause(Walk& walk, TSNode node, const std::string& name, NodeKind kind,
                             SameFunction same_function);

}  // namespace parser
