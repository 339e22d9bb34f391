// The list of a project's source files that an index run indexes: every
// regular file of a known language below the root, in a stable walk order
// (entries sorted by name), leaving out hidden entries, dependency and build
// folders, paths an ignore pattern or a `.gitignore` excludes, and minified
// files and bundles. Filters look at root-relative components only, so a
// project below a folder named "build" or ".work" is indexed like any other.
//
// Links are not followed. Reads directory listings only.
#pragma once

#include <functional>
#include <optional>

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "index/index_pool.h"
#include "index/walk_filters.h"

namespace indexing {

// `root` should be absolute. A folder below the root that cannot be read
// for want of permission, or that vanished, is skipped with a warning;
// fails with the error of the root or of the first folder that cannot be
// listed for any other reason. `found`, when set, is called for each file chosen, as
// the walk goes.
base::Result<std::vector<PoolFile>> collect_source_files(const std::filesystem::path& root,
                                                         const IgnorePatterns& patterns,
                                                         const std::function<void()>& found = {});

// The same choice over a listing instead of the disk (a commit's tree):
// `files` are the listing's regular files, root-relative with "/"
// separators; `gitignore_text` gives the text of the regular `.gitignore`
// file of a root-relative folder ("" for the root), or nothing. The result
// keeps the listing's order; each `disk_path` is `root` joined with the path.
std::vector<PoolFile> select_source_files(const std::filesystem::path& root, const std::vector<std::string>& files,
                                          const std::function<std::optional<std::string>(const std::string&)>& gitignore_text,
                                          const IgnorePatterns& patterns);

// Whether the index run's walk of `root` enters `folder` (root-relative,
// "/" separators, no "./" prefix; it need not exist yet): false when the
// folder or one above it is hidden, a dependency or build folder, excluded
// by a pattern or by a `.gitignore` on the disk along the way. Tells a
// caller that wants to place a checkout of its own inside the project
// whether the next index would read its files as the project's.
bool walk_enters_folder(const std::filesystem::path& root, const std::string& folder, const IgnorePatterns& patterns);

}  // namespace indexing
