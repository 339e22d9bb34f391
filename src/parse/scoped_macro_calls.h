// Calls of the macros a C file defines for a stretch of its text only
// (header_macros.h, scoped_macros): Linux's `kernel/sched/debug.c` writes
// `#define PN(F) SEQ_printf(m, .., SPLIT_NS((long long)F))` inside a
// function's body and `#undef PN` after its last use, so `PN(se->vruntime)`
// runs `SEQ_printf` and `SPLIT_NS` (and through them `seq_printf`,
// `nsec_high`, `nsec_low`), no function named `PN`. No other file sees
// such a macro, and the file's FILE node keeps none of it, so its calls
// are settled here, where the walker's rows are at hand. Pure.
#pragma once

#include <string_view>
#include <vector>

#include "parse/code_records.h"

namespace parser {

// Replaces each bare call of `calls` that lies inside a stretch of such
// a macro of `source` (the text the walker read) by calls of the names
// its body calls, from the same caller at the same line, and adds to
// `value_uses` the names it reads bare (`current`), once per caller, name
// and line; a name that is itself such a macro there is followed in turn,
// a few macros deep.
// Only calls inside a function's body of `entities` count: an invocation
// at the file's level (`BFQ_BFQQ_FNS(busy);`, whose expansion defines
// functions) runs nothing where it stands.
void add_scoped_macro_calls(std::string_view source, const std::vector<ParsedEntity>& entities,
                            std::vector<ParsedCall>& calls, std::vector<ParsedCall>& value_uses);

}  // namespace parser
