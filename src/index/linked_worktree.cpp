// Linked worktrees told from submodules and nested repositories; see
// linked_worktree.h.
#include "index/linked_worktree.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/atomic_file.h"
#include "base/text.h"

namespace indexing {

namespace fs = std::filesystem;

namespace {

enum class GitEntry { None, Folder, File };

GitEntry git_entry_in(const fs::path& folder) {
  struct stat info {};
  if (::lstat((folder / ".git").c_str(), &info) != 0) return GitEntry::None;
  if (S_ISDIR(info.st_mode)) return GitEntry::Folder;
  // A pointer file is one short line; anything large is no pointer git wrote.
  if (S_ISREG(info.st_mode) && info.st_size < 4096) return GitEntry::File;
  return GitEntry::None;
}

// The first line of a small file, without its line end and outer blanks.
std::optional<std::string> first_line_of(const fs::path& file) {
  auto text = base::read_file(file);
  if (!text) return std::nullopt;
  std::string_view line(*text);
  line = line.substr(0, line.find('\n'));
  return std::string(base::trim(line));
}

// The git folder a `.git` file in `holder` names, resolved against
// `holder` when relative (git writes relative ones when asked to).
std::optional<fs::path> named_git_folder(const fs::path& holder) {
  auto line = first_line_of(holder / ".git");
  constexpr std::string_view kPrefix = "gitdir:";
  if (!line || !line->starts_with(kPrefix)) return std::nullopt;
  const std::string named(base::trim(std::string_view(*line).substr(kPrefix.size())));
  if (named.empty()) return std::nullopt;
  fs::path path(named);
  if (path.is_relative()) path = holder / path;
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return std::nullopt;
  return resolved;
}

// The common git folder of the repository holding `folder`, found as git
// finds it: the nearest `.git` from `folder` up.
std::optional<fs::path> common_git_folder(fs::path folder) {
  for (;;) {
    switch (git_entry_in(folder)) {
      case GitEntry::Folder: {
        std::error_code ec;
        fs::path common = fs::canonical(folder / ".git", ec);
        if (ec) return std::nullopt;
        return common;
      }
      case GitEntry::File: {
        auto named = named_git_folder(folder);
        if (!named) return std::nullopt;
        // A linked worktree's git folder says where the shared one is; a
        // submodule's is its own common folder.
        auto common = first_line_of(*named / "commondir");
        if (!common || common->empty()) return named;
        fs::path path(*common);
        if (path.is_relative()) path = *named / path;
        std::error_code ec;
        fs::path resolved = fs::weakly_canonical(path, ec);
        if (ec) return std::nullopt;
        return resolved;
      }
      case GitEntry::None:
        break;
    }
    fs::path up = folder.parent_path();
    if (up == folder || up.empty()) return std::nullopt;
    folder = std::move(up);
  }
}

}  // namespace

bool is_linked_worktree_folder(const fs::path& folder) {
  if (git_entry_in(folder) != GitEntry::File) return false;
  auto named = named_git_folder(folder);
  if (!named || named->parent_path().filename() != "worktrees") return false;
  // From a relative path the repository above the working folder is found
  // all the same.
  std::error_code ec;
  const fs::path absolute = fs::absolute(folder, ec).lexically_normal();
  if (ec) return false;
  auto common = common_git_folder(absolute.parent_path());
  return common && named->parent_path().parent_path() == *common;
}

}  // namespace indexing
