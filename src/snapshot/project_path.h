// The one form in which the edit tools name a project file: a path from a
// tool argument, a manifest, rg or the graph is normalised, confined to the
// project root (symbolic links of its nearest existing ancestor resolved, so
// a link leading out is refused) and compared as its root-relative text.
//
// Pure apart from reading file-system metadata; safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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

}  // namespace snapshot
