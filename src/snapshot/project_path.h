// The one form in which the edit tools name a project file: a path from a
// tool argument, a manifest, rg or the graph is normalised, confined to the
// project root (symbolic links of its nearest existing ancestor resolved, so
// a link leading out is refused) and compared as its root-relative text.
//
// Pure apart from reading file-system metadata; safe from any thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/error.h"

namespace snapshot {

struct ProjectPath {
  // Where reads and writes go: the resolved path (a link's final target).
  std::filesystem::path disk;
  // `disk` relative to the resolved root, "/"-separated ("src/a.ts"): the
  // key under which edits of one file are grouped, and what is recorded.
  std::string rel;
  // The caller's text normalised lexically and made root-relative, before
  // links are resolved ("a/../secrets/k" gives "secrets/k"); the danger-zone
  // guard sees this form as well as `rel`.
  std::string lexical_rel;
};

// Fails with "{text}: path is outside the project root" (or the file
// system's reason) for "../x", "/etc/x", an empty text and links leading out.
base::Result<ProjectPath> confine_project_path(const std::filesystem::path& root, std::string_view text);

// The same confinement for many paths under one root (every hit of a
// search, every file of a batch): the root is resolved once, and a path
// whose components below it all exist and none is a link is settled with
// one lstat per component; anything else (a link, a missing part, an odd
// spelling) goes through `confine_project_path`'s full resolution, so the
// answers are the same. Keep it for one operation only: a root whose links
// change afterwards needs a new one. Safe to share between threads.
class ProjectPathResolver {
 public:
  explicit ProjectPathResolver(std::filesystem::path root);
  ~ProjectPathResolver();
  ProjectPathResolver(const ProjectPathResolver&) = delete;
  ProjectPathResolver& operator=(const ProjectPathResolver&) = delete;

  base::Result<ProjectPath> confine(std::string_view text) const;
  // The whole content of the project file `text` names, read only where
  // `confine` admits it. A plain relative spelling (what rg prints) is
  // opened in one step by the kernel with resolution held beneath the
  // root; where that cannot answer (an absolute link, an odd spelling, a
  // kernel without it, not a regular file) `confine` and a read decide.
  base::Result<std::string> read(std::string_view text) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path absolute_root_;  // lexically normal
  std::filesystem::path real_root_;      // links resolved, or absolute_root_ when that fails
  bool root_resolved_ = false;           // real_root_ is an existing folder's resolved path
  int root_fd_ = -1;                     // real_root_ opened for lookups beneath it
  mutable std::mutex folders_mutex_;
  mutable std::unordered_set<std::string> plain_folders_;  // root-relative folders found to be no links

  bool plain_below(std::string_view rel) const;
};

}  // namespace snapshot
