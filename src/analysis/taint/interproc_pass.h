// The cross-file taint pass, run once at the end of an auto-index run: it
// re-reads and re-parses every file the stored graph names, summarises its
// functions, propagates what untrusted values reach over the calls until
// nothing changes, and records a TAINTS edge (target name "interproc") from
// each function that reaches a sink kind only through the functions it
// calls. The edges of the previous run are removed before the new ones are
// written, so a path that disappeared loses its edge.
//
// Runs synchronously on the caller's thread with a parser cache of its own.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/taint/def_use_input.h"
#include "analysis/taint/function_summary.h"
#include "analysis/taint/interproc_store.h"
#include "analysis/taint/sink_edges.h"
#include "base/error.h"

namespace taint {

// The target name that marks this pass's edges.
inline constexpr std::string_view kInterprocTargetName = "interproc";

// Files are read at `root` joined with their stored path. An unreadable or
// unparsable file, or a failed removal, is passed over. A failed listing is
// returned before anything is removed; so is the error of a failed write
// (nodes are written before edges, and no edge is written when the nodes
// fail).
base::Status taint_interproc(InterprocStore& store, const std::filesystem::path& root,
                             const DefUseAnalysis& def_use);

// Summaries already made, by stored path: `summarize_file` over the parse
// the index run made of the bytes it wrote to the graph.
using KnownSummaries = std::map<std::string, std::vector<FunctionSummary>>;

// The same, taking a listed file's summaries from `known` where it holds
// them instead of reading and parsing the file again.
base::Status taint_interproc(InterprocStore& store, const std::filesystem::path& root,
                             const DefUseAnalysis& def_use, KnownSummaries known);

// The same pass in its two steps, so the reading, parsing and propagating
// can run while other work writes the graph's edges: the plan reads the
// stored file paths only (a failed listing is its error) and writes
// nothing; the write removes the previous run's edges and writes the
// planned ones, with the errors described above.
base::Result<SinkEdges> plan_taint_interproc(InterprocStore& store, const std::filesystem::path& root,
                                             const DefUseAnalysis& def_use, KnownSummaries known);
base::Status write_taint_interproc(InterprocStore& store, SinkEdges planned);

}  // namespace taint
