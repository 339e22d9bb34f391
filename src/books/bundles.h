// Books as portable files: `push` writes a git bundle of the book's branch
// and a sidecar with the record; `pull` verifies, fetches and registers a
// sidecar's book, or merges a stored book's branch back in.
//
// A sidecar comes from someone else: its record is checked (id, branch,
// refs) before any of it reaches git or the store, the bundle must be a
// plain file name beside the sidecar, and nothing is saved before the
// branch has been fetched.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ops {

base::Result<std::string> export_bundle(const std::filesystem::path& root, std::string_view feature,
                                        const std::optional<std::string>& file);
base::Result<std::string> pull_book(const std::filesystem::path& root, std::string_view target, bool apply);

}  // namespace ops
