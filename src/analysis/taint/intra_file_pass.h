// The per-file taint pass of the indexing pipeline: the taint leads of one
// file as graph facts, so that the stored graph can say which functions let
// untrusted input reach a dangerous sink.
//
// Each lead gives a TAINTS edge from the function, method or route it lies
// in (or from the file's own node) to the node of its sink kind. Besides the
// leads inside functions it follows one call inside the file: an argument
// with an untrusted name passed to a same-file function whose matching
// parameter reaches a sink taints the caller too.
//
// A pure function of its arguments; the pipeline runs it on several files
// at once and appends what it returns to the file's own nodes and edges.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "analysis/taint/def_use_input.h"
#include "analysis/taint/line_table.h"
#include "parse/code_records.h"

namespace taint {

// `file_path` is the parse result's own path, from which the file's ids are
// formed. Never fails; two empty lists for a language without def-use.
std::pair<std::vector<parser::CodeNode>, std::vector<parser::CodeEdge>> taint_intra_file(
    std::string_view file_path, std::string_view source, const parser::ParsedFile& parsed,
    const DefUseAnalysis& def_use);

// The same over `lines`, the numbered lines of `source`, when the caller
// holds them already (the taint summaries read the same lines).
std::pair<std::vector<parser::CodeNode>, std::vector<parser::CodeEdge>> taint_intra_file(
    std::string_view file_path, std::string_view source, const parser::ParsedFile& parsed,
    const DefUseAnalysis& def_use, const LineTable& lines);

}  // namespace taint
