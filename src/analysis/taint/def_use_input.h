// What the taint analysis takes from the def-use analysis: the pairs of one
// source text (which definition line of a local name each use line reads).
//
// The taint code never parses for def-use itself; its callers hand it the
// def-use analysis as a function, so the passes can be tested with fixed
// pairs; the pipeline hands it `parser_def_use()`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/dataflow/def_use.h"
#include "parse/language.h"

namespace taint {

// One def-use pair (lines one-based): the parser's own record.
using DefUseEdge = dataflow::DefUseEdge;

// The def-use pairs of every function of `source`, or only of the functions
// named exactly `function` when one is given; an empty list for a language
// the analysis does not cover. Must not fail and must be safe to call from
// several threads at once.
using DefUseAnalysis = std::function<std::vector<DefUseEdge>(
    std::string_view source, parser::Language language, std::optional<std::string_view> function)>;

// The def-use analysis of the parser, for the pipeline.
DefUseAnalysis parser_def_use();

// The pairs of `edges` whose function is exactly `function`, in order.
std::vector<DefUseEdge> edges_of_function(const std::vector<DefUseEdge>& edges, std::string_view function);

}  // namespace taint
