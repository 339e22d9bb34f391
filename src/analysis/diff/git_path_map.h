// How a path that git prints maps to the project's own path. Git names files
// relative to the top level of the repository; a project may be a sub-folder
// of it. The map strips that sub-folder (git's "show-prefix") component by
// component, so the result compares equal with a stored path once its "./"
// is dropped, and joins onto the project root.
//
// Used by every reader of git output that compares with the graph: the
// impact report's diff maps and the change tools. Immutable; safe from any
// thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace analyze {

class GitPathMap {
 public:
  // A project at the top level of its repository (every path maps as is).
  GitPathMap() = default;
  // The project root and the repository's top level, both resolved. A root
  // below the top level strips the sub-folder; a root above it (a project
  // holding the repository in a sub-folder) puts that sub-folder in front;
  // a root beside it maps nothing.
  GitPathMap(const std::filesystem::path& project_root, const std::filesystem::path& top_level);
  // From git's "rev-parse --show-prefix" text ("sub/dir/", "" at the top).
  static GitPathMap from_prefix(std::string_view prefix);

  // "src/a.rs" for a git path inside the project (no "./"); none outside it
  // or for the project folder itself.
  std::optional<std::string> project_path(std::string_view git_path) const;

 private:
  std::filesystem::path prefix_;  // stripped from git's paths
  std::filesystem::path added_;   // put in front of what remains
  bool outside_ = false;  // the project root is not inside the repository
};

// A path with its links resolved where it exists, else made absolute and
// lexically normalised.
std::filesystem::path resolved_path(const std::filesystem::path& path);

// The part of `inner` below `outer`, component by component; none when
// `inner` is not inside (or equal to) `outer`.
std::optional<std::filesystem::path> remainder_below(const std::filesystem::path& inner,
                                                     const std::filesystem::path& outer);

// Runs "git rev-parse --show-prefix" in `project_dir` (once per run is
// enough) and builds the map from its answer.
base::Result<GitPathMap> git_path_map(const std::filesystem::path& project_dir);

}  // namespace analyze
