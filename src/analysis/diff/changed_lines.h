// Which lines of the head revision a change added or rewrote, per file, read
// from one "git diff -U0 <base>..<head>". The impact report uses every
// hunk's lines to find the touched symbols and the lines of pure additions
// (hunks that delete nothing) to tell added symbols from modified ones.
//
// Paths are git's: relative to the repository's top level (map them with
// GitPathMap before comparing with the graph). Line numbers are one-based,
// in the head revision, in diff order. Pure functions except the two
// `diff_changed_lines*` runs of git.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace analyze {

// (file path, lines); a file occurs at most once, files without a recorded
// line are absent, pairs in the order their files first recorded a line.
using ChangedLineMap = std::vector<std::pair<std::string, std::vector<std::uint32_t>>>;

// The path of a file header line ("+++ b/x" with side "+++ " and prefix
// "b/"), unquoting git's C-style quoting of unusual names; none for another
// line or another prefix (such as "/dev/null").
std::optional<std::string> diff_header_path(std::string_view line, std::string_view side, std::string_view prefix);

// The map of a -U0 diff text; with `skip_deleting_hunks`, hunks that also
// delete lines are left out. Never fails: a malformed hunk header only stops
// lines from being recorded until the next valid one.
ChangedLineMap parse_diff_u0(std::string_view diff_text, bool skip_deleting_hunks);

// Every hunk's added lines between the two refs, git run in `dir`.
base::Result<ChangedLineMap> diff_changed_lines(const std::filesystem::path& dir, std::string_view base_ref,
                                                std::string_view head_ref);
// Only the added lines of hunks that delete nothing.
base::Result<ChangedLineMap> diff_changed_lines_filtered(const std::filesystem::path& dir,
                                                         std::string_view base_ref, std::string_view head_ref);

}  // namespace analyze
