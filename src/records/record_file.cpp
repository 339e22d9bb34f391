// See record_file.h.
#include "records/record_file.h"

#include <system_error>

#include "base/project_cache.h"
#include "records/unreadable_file.h"

namespace records {

base::Status replace_record_file(const std::filesystem::path& file, std::string_view text,
                                 const std::function<bool(std::string_view)>& still_reads,
                                 const std::optional<std::filesystem::path>& links_within) {
  // The write's own rule decides first, so a refused link is never read
  // or copied aside (its target's text would land in the project).
  std::error_code ec;
  if (std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found) {
    if (auto target = base::resolve_write_target(file, links_within); !target)
      return std::unexpected(target.error());
  }
  if (std::filesystem::is_regular_file(file, ec)) {
    auto old = links_within ? base::read_file_within(file, links_within) : base::read_file(file);
    if (!old || !still_reads(*old)) {
      if (auto kept = keep_unreadable_file_aside(file, DateTime::now(), links_within); !kept)
        return std::unexpected(kept.error());
    }
  }
  return base::write_file_atomically(file, text, {.links_within = links_within});
}

base::Status replace_owned_record_file(const std::filesystem::path& root, std::string_view folder,
                                       const std::filesystem::path& rel, std::string_view text,
                                       const std::function<bool(std::string_view)>& still_reads) {
  auto file = base::owned_path(root, folder, rel);
  if (!file) return std::unexpected(file.error());
  std::error_code ec;
  if (std::filesystem::is_regular_file(*file, ec)) {
    auto old = base::read_owned_file(root, folder, rel);
    if (!old || !still_reads(*old)) {
      if (auto kept = keep_unreadable_file_aside(*file); !kept) return std::unexpected(kept.error());
    }
  }
  return base::write_owned_file(root, folder, rel, text);
}

base::Status replace_state_record_file(const std::filesystem::path& root, const std::filesystem::path& rel,
                                       std::string_view text, const std::function<bool(std::string_view)>& still_reads) {
  // Where every other file of cvn's state is: the cache folder for a tree
  // that cannot be written.
  const base::StateFolderPlace place = base::state_folder_place(root);
  return replace_owned_record_file(place.anchor, place.folder, rel, text, still_reads);
}

}  // namespace records
