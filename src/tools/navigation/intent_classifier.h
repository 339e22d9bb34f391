// The prompt intent classifier: names the graph tool that best answers a
// free-form prompt ("who calls processPayment"), with its arguments, a
// confidence and a reason addressed to the user.
//
// A fixed, ordered table of pattern templates; the first whose expression
// matches decides. Given a predicate over the graph's names, a captured
// name that names no symbol gives way to a later word that does. A
// template without an argument is 0.9 sure; one whose argument was cut is
// 0.7; with an argument the confidence is the evidence for it: 1.0 for a
// name the graph holds (0.9 for a later word's), 0.5 for one it does not;
// without the graph, 1.0 for a word shaped like code, 0.9 for a plain
// word; 0.3 for a word that stands in for a name ("this", "it"). The
// patterns are compiled once per process on first use; classification is
// safe from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "mcp/intent_match_record.h"

namespace intent {

using mcp::IntentMatch;

// The match of the first template that fits the trimmed prompt, or none
// (an empty or all-blank prompt included).
std::optional<IntentMatch> classify_intent(std::string_view prompt,
                                           const std::function<bool(std::string_view)>& names_symbol = nullptr);

}  // namespace intent
