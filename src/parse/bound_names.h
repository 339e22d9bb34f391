// The names a binding target introduces (an assignment's left side, a loop
// variable, a parameter list, a destructuring pattern), read the same way
// in every grammar the walkers collect locals from: identifiers count,
// while attributes, indexes, defaults and types inside the target do not
// bind a name. Iterative, so a deeply nested pattern cannot exhaust the
// stack.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace parser {

void collect_bound_names(TSNode target, std::string_view source, std::vector<std::string>& out);

}  // namespace parser
