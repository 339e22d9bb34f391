// The calls of C loop macros the grammar reads as loops.
#pragma once

#include <string_view>
#include <vector>

#include "parse/code_records.h"

namespace parser {

// A loop macro written as the `while` loop it expands to (see
// loop_macros_as_while) is still a call of the macro: `for_each_cpu(cpu,
// mask)` runs the `find_next_bit` its body calls. For each such rewrite
// inside a function, a call of the macro's name on its line, made by that
// function. `written` is the source as written, `read` the text the
// grammar read (same offsets).
void add_loop_macro_calls(std::string_view written, std::string_view read, const std::vector<ParsedEntity>& entities,
                          std::vector<ParsedCall>& calls);

}  // namespace parser
