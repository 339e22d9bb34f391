// Reading a commit's files straight from the object store, without a
// checkout: the tree's entries (`git ls-tree -r -z`), any number of blobs
// through one `git cat-file --batch` child, and the object id git gives a
// text, so contents held elsewhere can be matched with a tree's blobs.
//
// Git runs as `conductor::run_git` does (explicit arguments, a time-out, no
// terminal prompt); the commit is a resolved id or a revision that passed
// `check_revision`, given after `--end-of-options`. Any thread.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace conductor {

struct TreeEntry {
  std::string mode;  // "100644", "100755", "120000", "160000"
  std::string oid;
  std::string path;  // relative to the repository's top, as git stores it
  // A regular file's blob (not a link or a submodule).
  bool regular_file() const { return mode == "100644" || mode == "100755"; }
};

// Every blob and submodule entry below the commit's root tree, in git's
// order; "git ls-tree {commit} failed in {R}: {stderr}".
base::Result<std::vector<TreeEntry>> list_tree(const std::filesystem::path& repository, std::string_view commit);

using BlobContents = std::map<std::string, std::shared_ptr<const std::string>, std::less<>>;

// The contents of the given blob ids (duplicates read once). An id git does
// not hold, or a reply cut short, fails the whole read.
base::Result<BlobContents> read_blobs(const std::filesystem::path& repository, const std::vector<std::string>& oids);

// The id git stores `content` under as a blob: SHA-1, or SHA-256 when
// `oid_length` is 64 (a repository of that object format), in lower-case
// hex.
std::string git_blob_id(std::string_view content, std::size_t oid_length = 40);

}  // namespace conductor
