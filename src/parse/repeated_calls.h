// Every call of a caller to one callee, kept on one edge: the graph holds
// one CALLS edge per (caller, callee), at the caller's first call of it,
// and that edge's later_lines hold the caller's other calls of it, so
// that "where is this called" answers with every line.
//
// Pure functions over edge lists and line lists; the stored form of the
// later lines is a text ("14,20"), read and written here only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parse/code_records.h"

namespace parser {

// Folds the CALLS edges of one caller that end at one target (and, for a
// call the file could not link, say the same of it: the same super base
// and evidence) into the first of them, which keeps its place: its
// call_line becomes the earliest line of them all, its later_lines every
// other line, ascending and once each. Other edges are left as they are.
void fold_repeated_calls(std::vector<CodeEdge>& edges);

// Adds one edge's lines (its call_line and later_lines) to another's, the
// earliest line staying in call_line. A line of 0 is no line.
void merge_call_lines(CodeEdge& into, std::uint64_t call_line, const std::vector<std::uint64_t>& later_lines);

// The stored text of later lines ("14,20"; empty for none) and back. A
// text that is not such a list reads as the lines it does hold in order,
// so a damaged cell loses only what it lost.
std::string encode_later_lines(const std::vector<std::uint64_t>& lines);
std::vector<std::uint64_t> decode_later_lines(std::string_view text);

// Every line of a call edge: `call_line` (0 when the edge has none) then
// the later ones.
std::vector<std::int64_t> all_call_lines(std::int64_t call_line, std::string_view later_lines);

}  // namespace parser
