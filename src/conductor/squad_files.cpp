// See squad_files.h.
#include "conductor/squad_files.h"

#include "records/json_file.h"

namespace squad {

base::Result<std::filesystem::path> conductor_path(const std::filesystem::path& root, const std::filesystem::path& rel,
                                                   base::StateAccess access) {
  return base::owned_path(root, kConductorFolderName, rel, access);
}

base::Result<std::filesystem::path> make_conductor_folder(const std::filesystem::path& root,
                                                          const std::filesystem::path& rel) {
  return base::make_owned_folder(root, kConductorFolderName, rel);
}

base::Result<std::string> read_conductor_file(const std::filesystem::path& root, const std::filesystem::path& rel) {
  return base::read_owned_file(root, kConductorFolderName, rel);
}

std::optional<nlohmann::json> read_conductor_json(const std::filesystem::path& root, const std::filesystem::path& rel) {
  return records::read_owned_json_file(root, kConductorFolderName, rel);
}

base::Status write_conductor_file(const std::filesystem::path& root, const std::filesystem::path& rel,
                                  std::string_view content) {
  return base::write_owned_file(root, kConductorFolderName, rel, content);
}

base::Status append_conductor_file(const std::filesystem::path& root, const std::filesystem::path& rel,
                                   std::string_view text) {
  return base::append_owned_file(root, kConductorFolderName, rel, text);
}

// Decides by path text alone whether the path lies inside the folder, then lets the owned-folder
// routines check it on disk. With root /r, "/r/.conductor/worktrees/a" gives "worktrees/a" and is
// checked, while "/r/wt" gives "../wt" and passes untouched.
base::Status check_conductor_path(const std::filesystem::path& root, const std::filesystem::path& path) {
  std::error_code ec;
  // Both paths are made absolute and normalised before they are compared, so a relative root, or a
  // path such as "/r/x/../.conductor/a", is still recognised as inside.
  const auto folder = std::filesystem::absolute(root / kConductorFolderName, ec).lexically_normal();
  if (ec) return base::fail("resolving {}: {}", (root / kConductorFolderName).string(), ec.message());
  const auto full = std::filesystem::absolute(path, ec).lexically_normal();
  if (ec) return base::fail("resolving {}: {}", path.string(), ec.message());
  const auto rel = full.lexically_relative(folder);
  // An empty result means no relative path exists between the two; a leading ".." means the path
  // leaves the folder. Both count as outside, which is success.
  if (rel.empty() || *rel.begin() == "..") return {};
  if (rel.has_parent_path()) {
    if (auto made = make_conductor_folder(root, rel.parent_path()); !made) return base::fail(made.error());
  }
  // Read access makes nothing, so the last component is left for the caller to create; just its
  // parents were made above.
  if (auto checked = conductor_path(root, rel, base::StateAccess::Read); !checked) return base::fail(checked.error());
  return {};
}

base::Result<int> open_conductor_file(const std::filesystem::path& root, const std::filesystem::path& rel, int flags) {
  return base::open_owned_file(root, kConductorFolderName, rel, flags);
}

}  // namespace squad
