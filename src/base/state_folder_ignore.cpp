// See state_folder_ignore.h.
#include "base/state_folder_ignore.h"

#include <sys/stat.h>

#include <spdlog/spdlog.h>

#include "base/project_cache.h"
#include "base/state_files.h"

namespace base {

Status keep_state_folder_out_of_git(const std::filesystem::path& root) {
  const StateFolderPlace place = state_folder_place(root);
  if (place.off_tree) return {};
  auto file = owned_path(place.anchor, place.folder, ".gitignore", StateAccess::Write);
  if (!file) return std::unexpected(file.error());
  struct stat status {};
  if (::lstat(file->c_str(), &status) == 0) return {};
  return write_owned_file(place.anchor, place.folder, ".gitignore", kStateFolderIgnoreText);
}

void try_keep_state_folder_out_of_git(const std::filesystem::path& root) {
  if (auto kept = keep_state_folder_out_of_git(root); !kept)
    spdlog::warn("cvn's state folder is not kept out of git: {}", kept.error().one_line());
}

}  // namespace base
