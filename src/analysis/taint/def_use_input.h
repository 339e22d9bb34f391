// What the taint analysis takes from the def-use analysis: the pairs of one
// source text (which definition line of a local name each use line reads).
//
// The taint code never parses for def-use itself; its callers hand it the
// def-use analysis as a function, so the passes can be tested with fixed
// pairs and the pipeline wires in the real extractor once, where it starts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/language.h"

namespace taint {

// One def-use pair. Lines are one-based.
struct DefUseEdge {
  std::string function;  // name of the function the pair belongs to ("" when anonymous)
  std::string variable;  // the name as written, sigils included
  std::uint64_t def_line = 0;
  std::uint64_t use_line = 0;
  bool operator==(const DefUseEdge&) const = default;
};

// The def-use pairs of every function of `source`, or only of the functions
// named exactly `function` when one is given; an empty list for a language
// the analysis does not cover. Must not fail and must be safe to call from
// several threads at once.
using DefUseAnalysis = std::function<std::vector<DefUseEdge>(
    std::string_view source, parser::Language language, std::optional<std::string_view> function)>;

// The pairs of `edges` whose function is exactly `function`, in order.
std::vector<DefUseEdge> edges_of_function(const std::vector<DefUseEdge>& edges, std::string_view function);

}  // namespace taint
