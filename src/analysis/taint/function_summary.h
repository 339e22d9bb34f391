// Summaries of functions for the cross-file taint pass, and the propagation
// of what untrusted values reach over the calls between them.
//
// A summary says which sinks each parameter of a function reaches, which
// kinds the function reaches by itself, which of its variables are tainted
// and which calls it makes with which argument texts. Calls name callees by
// their short name only, so a call reaches every function of that name in
// the project. Pure functions.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/taint/def_use_input.h"
#include "analysis/taint/line_table.h"
#include "parse/code_records.h"

namespace taint {

struct SummaryCall {
  std::string callee;  // short name
  std::vector<std::string> arguments;
};

struct FunctionSummary {
  std::string id;  // the stored id of the function's node
  std::string name;
  std::vector<std::string> params;
  std::vector<std::pair<std::uint64_t, std::string_view>> param_sinks;  // (parameter index, kind)
  std::vector<std::string_view> local_kinds;  // kinds of the leads inside the function
  std::set<std::string> tainted;
  std::vector<SummaryCall> calls;
};

// One summary per function, method or route of the file, in entity order.
// `source` is the text `parsed` came from.
std::vector<FunctionSummary> summarize_file(const parser::ParsedFile& parsed, std::string_view source,
                                            const DefUseAnalysis& def_use);
// The same over `lines`, the numbered lines of `source`, when the caller
// holds them already.
std::vector<FunctionSummary> summarize_file(const parser::ParsedFile& parsed, std::string_view source,
                                            const DefUseAnalysis& def_use, const LineTable& lines);

// Drops what the propagation below never reads, for summaries kept a long
// while (the index run keeps one per function of the project): argument
// texts that are neither untrusted, tainted nor a parameter become empty
// (trailing ones and calls left with none go), and the tainted set keeps
// only the names some argument holds. The propagation's outcome is the same.
void compact_for_propagation(FunctionSummary& summary);

// Propagates over the calls until nothing changes, then lists, summary by
// summary, each (id, kind) that an untrusted value reaches only through
// called functions (kinds the function reaches by itself are left out).
std::vector<std::pair<std::string, std::string_view>> reached_through_calls(
    const std::vector<FunctionSummary>& summaries);
// The same over summaries held elsewhere (a project's, kept file by file).
std::vector<std::pair<std::string, std::string_view>> reached_through_calls(
    const std::vector<const FunctionSummary*>& summaries);

}  // namespace taint
