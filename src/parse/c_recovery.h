// Reading again, piece by piece, the stretch of a C file the grammar's
// error recovery lost.
//
// One construct the grammar cannot read (a macro standing for a loop's
// `while (...)`, an `#ifdef` inside a condition) can turn a long stretch of
// a file into one ERROR node, or into one definition whose body runs over
// the definitions after it. C written in the usual style closes each
// definition with a `}` at the left margin, so such a line inside one
// top-level node marks where a definition ended whatever the grammar made
// of it. Each stretch up to such a line is parsed on its own (the parse is
// limited to its bytes, so rows, columns and offsets stay those of the
// file): the unreadable construct then costs at most its own definition.
#pragma once

#include <atomic>
#include <string_view>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

namespace parser {

// The byte ranges [from, to) that [from, to) splits into after each line
// beginning with `}` (but one that continues a directive after a
// backslash); none when the stretch holds no such line before its last
// one.
std::vector<std::pair<uint32_t, uint32_t>> margin_brace_pieces(std::string_view source, uint32_t from, uint32_t to);

// The ranges of `pieces` of `source` (byte ranges in order, from byte
// `from` on, which lies at point `from_point`), with their points.
std::vector<TSRange> ranges_of_pieces(std::string_view source, const std::vector<std::pair<uint32_t, uint32_t>>& pieces,
                                      uint32_t from, TSPoint from_point);

// The definitions the grammar read in `node`: itself, or those directly
// under it and under its preprocessor blocks.
uint32_t count_definitions(TSNode node);

// The trees of the pieces of the top-level stretch [from, to) (starting at
// `from_point`), parsed with the C grammar from `source`, the text the
// file's tree was parsed from; none when the stretch does not split or its
// pieces read no better: no more definitions than the grammar read in it
// the first time (`definitions_before`), unless it held an ERROR, which
// the pieces always mend or confine. The caller owns the trees.
//
// `first_tree` is the tree the stretch was found in, parsed from the same
// `source`: each piece is parsed with it as the old tree, so that what it
// read cleanly inside the piece (tables, declarations, whole functions) is
// taken over as tree-sitter takes over unchanged subtrees, and only the
// parts its error recovery touched or that cross a piece's edge are parsed
// again. The pieces' trees are the same as when parsed from nothing. The
// pieces of a long stretch are read by a few threads beside the caller's.
std::vector<TSTree*> reparse_margin_pieces(std::string_view source, uint32_t from, TSPoint from_point, uint32_t to,
                                           uint32_t definitions_before, bool held_error, const TSTree* first_tree);

// Each range parsed on its own from `source` with the C grammar (null where
// the parse failed), in the ranges' order, by the caller and up to
// `most_helpers` threads beside it when the ranges are long enough to
// share. A piece's tree does not depend on which thread or in what order it
// was read: each is parsed from the same text and old tree (`first_tree`,
// or none), limited to its own bytes. The caller owns the trees. Once
// `stop` (when given) is set, what is left is not read (null trees).
std::vector<TSTree*> parse_pieces(std::string_view source, const std::vector<TSRange>& ranges,
                                  const TSTree* first_tree, unsigned most_helpers,
                                  const std::atomic<bool>* stop = nullptr);

// What the second reading cost on this thread so far, for the parse's
// benches: the stretches that split, the pieces and bytes parsed again, the
// stretches (and their bytes) whose pieces were dropped as reading no
// better, and the time the pieces took.
struct MarginRereadCounts {
  uint64_t stretches = 0;
  uint64_t pieces = 0;
  uint64_t bytes = 0;
  uint64_t dropped = 0;
  uint64_t dropped_bytes = 0;
  uint64_t nanoseconds = 0;
};
MarginRereadCounts& margin_reread_counts();

}  // namespace parser
