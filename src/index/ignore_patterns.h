// The project's exclude list as the walks use it: the configuration's
// `exclude_paths` followed by the lines of the root's ignore file
// (`.cvnignore`, or the legacy `.cvignore` when that is the only one).
//
// Only read here; the file's default text and its creation belong to the
// workspace layer. A missing or unreadable file adds nothing and is never
// an error.
#pragma once

#include <filesystem>
#include <string_view>

#include "index/walk_filters.h"

namespace indexing {

// One pattern per line, trimmed; blank lines and "#" comments skipped.
// There is no negation or glob syntax: "!keep.rs" is plain text.
IgnorePatterns parse_ignore_lines(std::string_view text);

// `defaults` followed by the ignore file's patterns. Logs "Loaded {}
// patterns from {}" with the number taken from the file, or with the whole
// list's length when `count_all` is set (the structure cache's wording).
IgnorePatterns load_ignore_patterns(const std::filesystem::path& root, const IgnorePatterns& defaults,
                                    bool count_all = false);

}  // namespace indexing
