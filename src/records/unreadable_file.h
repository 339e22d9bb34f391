// Keeping a file that failed to read before its owner replaces it.
//
// Several stores treat a file that does not read as empty and write a fresh
// one over it on their next save; without a copy the user's data would be
// gone. The owner calls this first, once per unreadable file it replaces.
#pragma once

#include <filesystem>
#include <optional>

#include "base/error.h"
#include "records/date_time.h"

namespace records {

// Copies `path` to "<name>.bad-<YYYYmmddTHHMMSSZ>" beside it (with "-2",
// "-3", ... appended when a copy of that second already exists, so no copy
// is ever overwritten), keeps the file's permission bits, says so in one
// line on standard error and returns the copy's path. The original is left
// in place for the caller to replace. `at` names the copy; it defaults to
// the current time. With `links_within`, a link is read only when its
// target lies inside that folder (base::read_file_within), so no text of a
// file outside is ever copied in.
base::Result<std::filesystem::path> keep_unreadable_file_aside(
    const std::filesystem::path& path, const DateTime& at = DateTime::now(),
    const std::optional<std::filesystem::path>& links_within = std::nullopt);

}  // namespace records
