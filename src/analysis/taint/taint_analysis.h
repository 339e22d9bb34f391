// Taint leads inside the functions of one source text: a value that came
// from outside the program (a request, the environment, standard input,
// command-line arguments) reaching a dangerous operation on some line.
//
// A line-level heuristic over def-use pairs: a variable is tainted when its
// name says it holds untrusted input or when the line of its first
// definition reads an input source; taint spreads to every variable defined
// on a line where a tainted variable is used; a lead is reported where a
// tainted variable is used on a line matching a sink expression. The results
// are leads for review, not proof.
//
// Pure functions of their arguments; safe from any number of threads.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/taint/def_use_input.h"
#include "analysis/taint/line_table.h"
#include "parse/language.h"

namespace taint {

struct TaintFinding {
  std::string function;       // the def-use function name the path lies in
  std::string variable;       // the tainted variable used at the sink, as written
  std::string sink;           // the matched part of the sink line, trimmed
  std::string_view kind;      // a sink kind: points at a built-in text
  std::uint64_t source_line = 0;  // smallest definition line of the variable
  std::uint64_t sink_line = 0;    // the use line that meets the sink
  bool operator==(const TaintFinding&) const = default;
};

// A sink that a parameter reaches inside its function.
struct ParamSink {
  std::string sink;
  std::string_view kind;
  std::uint64_t param_index = 0;  // position in the parameter list passed in
  bool operator==(const ParamSink&) const = default;
};

// The leads of every function of `source` (or only of the functions named
// `function`), sorted by function, sink line and variable, duplicates
// removed. An empty list when the def-use analysis yields nothing.
std::vector<TaintFinding> analyze_file(std::string_view source, std::optional<std::string_view> function,
                                       parser::Language language, const DefUseAnalysis& def_use);

// Which sinks each parameter of the function named `function` reaches:
// parameter 0's first, each in the order found. `params` are the parameter
// names in declaration order.
std::vector<ParamSink> param_sinks(std::string_view source, parser::Language language, std::string_view function,
                                   const std::vector<std::string>& params, const DefUseAnalysis& def_use);

// ---- The same over def-use pairs already at hand (one extraction serves a
// whole file). ----

// analyze_file over `edges` (pairs of any functions).
std::vector<TaintFinding> find_leads(const LineTable& lines, const std::vector<DefUseEdge>& edges);

// param_sinks over `function_edges`, the pairs of the one function name.
std::vector<ParamSink> find_param_sinks(const LineTable& lines, const std::vector<DefUseEdge>& function_edges,
                                        const std::vector<std::string>& params);

// The tainted set of one group of pairs (seeds and propagation, no sink
// search): names as written, sigils included.
std::set<std::string> tainted_variables(const LineTable& lines, const std::vector<DefUseEdge>& function_edges);

}  // namespace taint
