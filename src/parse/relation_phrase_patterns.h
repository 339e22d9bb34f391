// The relation phrase table: thirteen patterns that each read "word phrase
// word" (OrderRepo reads from orders) with the relation's label, the first
// group the word before the phrase and the second the word after it. A word
// is a letter or underscore followed by word characters, colons and dots, so
// Auth::check and user.repo are taken whole. Matching ignores letter case.
//
// Built once on first use (also when several threads ask at once) and then
// only read.
#pragma once

#include <vector>

#include "base/synapse_patterns.h"

namespace mcp {

// The compiled rows in table order: validates, reads, writes, calls,
// used_by, uses, depends_on, returns, stores, handles, implements, contains,
// imports.
const std::vector<synapse_extractor::CompiledSynapsePattern>& relation_phrase_patterns();

}  // namespace mcp
