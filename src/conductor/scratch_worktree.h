// A throw-away detached checkout of one revision in the temporary folder,
// for comparing and indexing revisions without touching the user's
// checkout. The value owns the checkout and the graph folder that indexing
// it makes in the per-user cache: dropping it removes both, on every path,
// failures included. Moved, never copied.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace conductor {

class ScratchWorktree {
 public:
  // `git -C R worktree add --detach -q -- D V` with D a new folder
  // `cvn-conductor-<pid>-<nanos>-<counter>-<rev>` in the temporary folder;
  // "git worktree add {V} failed: {stderr}".
  static base::Result<ScratchWorktree> create(const std::filesystem::path& repository, std::string_view revision);

  ScratchWorktree(ScratchWorktree&& other) noexcept;
  ScratchWorktree& operator=(ScratchWorktree&& other) noexcept;
  ScratchWorktree(const ScratchWorktree&) = delete;
  ScratchWorktree& operator=(const ScratchWorktree&) = delete;
  ~ScratchWorktree();

  const std::filesystem::path& repo() const { return repo_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  ScratchWorktree(std::filesystem::path repo, std::filesystem::path path, std::filesystem::path graph_folder);
  void remove();

  std::filesystem::path repo_;
  std::filesystem::path path_;
  std::filesystem::path graph_folder_;
};

// An empty folder named like a scratch checkout, holding no checkout: the
// root a commit's graph is indexed under when its files come from git's
// object store. Dropping it removes the folder and the graph folder that
// indexing under it makes (release the graph first). Moved, never copied.
class ScratchFolder {
 public:
  static base::Result<ScratchFolder> create(std::string_view revision);

  ScratchFolder(ScratchFolder&& other) noexcept;
  ScratchFolder& operator=(ScratchFolder&& other) noexcept;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  ScratchFolder(std::filesystem::path path, std::filesystem::path graph_folder);
  void remove();

  std::filesystem::path path_;
  std::filesystem::path graph_folder_;
};

// The folder name's revision part: every character that is not a letter or
// digit (Unicode ones count) becomes "_".
std::string scratch_revision_label(std::string_view revision);

// The temporary folder: TMPDIR when set, else /tmp.
std::filesystem::path temporary_folder();

}  // namespace conductor
