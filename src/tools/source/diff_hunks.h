// Reading the zero-context hunks of `git diff -U0` (run with the prefixes
// a/ and b/) into the changed line ranges of each file, and laying them
// over the graph's symbols. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace handlers_git {

// One-based new-side lines, both included.
struct LineRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  friend bool operator==(const LineRange&, const LineRange&) = default;
};

// Files in the order the diff names them, each with its ranges in diff
// order. The key is the path after "+++ b/" as git printed it; hunks met
// before any such line go under the empty key.
using ChangedRanges = std::vector<std::pair<std::string, std::vector<LineRange>>>;

// Both sides of one hunk header "@@ -old_start,old_count +new_start,new_count @@"
// (a side without a count counts one line; a side that does not read is 0).
struct Hunk {
  std::uint32_t old_start = 0, old_count = 0, new_start = 0, new_count = 0;
};
// Files in the order the diff names them (the path after "+++ b/"), each
// with its hunks in diff order; hunks before any such line go under the
// empty key. A header without a readable new side is skipped.
using FileHunks = std::vector<std::pair<std::string, std::vector<Hunk>>>;
FileHunks read_hunks(std::string_view diff);

// Where a line of a hunk list's old side stands on its new side: moved by
// the lines the hunks before it added or removed; a line a hunk replaced
// takes the matching line of the replacement (its last one when the
// replacement is shorter, the line before a pure deletion).
std::uint32_t line_on_new_side(const std::vector<Hunk>& hunks, std::uint32_t line);

// A hunk's new side "start,count" gives start..start+count-1 (start alone
// for a count of 0, a pure deletion); a start of 0 (the file's first lines
// deleted) records nothing, yet the file keeps its entry, with no range when
// that is its only hunk: what those lines declared is gone. (A deleted
// file has no new side and no entry.)
ChangedRanges read_changed_ranges(std::string_view diff);

// A decimal unsigned 32-bit number with an optional leading "+"; none for
// anything else (empty, a lone sign, other characters, overflow).
bool parse_u32(std::string_view text, std::uint32_t& value);

// A path as git prints it: a name holding a double quote, a backslash or a
// control character comes in C quotes even with core.quotePath=false
// ("a\"b.py"); this gives the name itself. Any other text is returned as
// it is.
std::string unquote_git_path(std::string_view text);

// True when some range overlaps first..last (one-based, both included).
bool overlaps(const std::vector<LineRange>& ranges, std::int64_t first, std::int64_t last);
// True when some range holds the line.
bool holds_line(const std::vector<LineRange>& ranges, std::int64_t line);

}  // namespace handlers_git
