// A hint while indexing that the memory tools' digest cache
// (`.cvn/digests.json`) was written for another commit than the one checked
// out. Advisory only: it logs at debug level and never fails or blocks
// indexing.
#pragma once

#include <filesystem>
#include <string>

namespace indexing {

// Looks for `.cvn/digests.json` in the nearest ancestor of `file` holding
// one, and logs "Digest cache may have stale entries for {} (git hash
// changed)" when any entry's `git_hash` differs from the current commit.
// Returns whether it logged, for tests.
bool warn_stale_digests(const std::filesystem::path& file);

// `git rev-parse --short HEAD` in `folder`, trimmed; empty on failure.
// Computed on the first call of the process and reused afterwards, as the
// commit of one checkout does not change under an indexing run.
const std::string& current_commit(const std::filesystem::path& folder);

}  // namespace indexing
