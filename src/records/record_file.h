// Reading and replacing a record file. A file that no longer reads as its
// record is treated as empty by its owner and written over on the next save;
// keeping it aside first means a save never destroys data the user could
// still recover.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/project_cache.h"
#include "base/state_files.h"
#include "records/codec.h"

namespace records {

// Writes `text` over `file` atomically. An existing regular file that does
// not read, or whose text `still_reads` rejects, is first copied aside with
// keep_unreadable_file_aside; a missing file is simply written. With
// `links_within` (the project root for a file of the project's own), a
// link is read, copied aside and written through only when its target lies
// inside that folder (base::write_file_atomically); without it, a file
// that is a link is refused.
base::Status replace_record_file(const std::filesystem::path& file, std::string_view text,
                                 const std::function<bool(std::string_view)>& still_reads,
                                 const std::optional<std::filesystem::path>& links_within = std::nullopt);

// The same for the record file `rel` of the project's folder `folder` that
// cvn owns (`.cvn`, `.conductor`), read and written like every file there
// (no link followed, created 0600).
base::Status replace_owned_record_file(const std::filesystem::path& root, std::string_view folder,
                                       const std::filesystem::path& rel, std::string_view text,
                                       const std::function<bool(std::string_view)>& still_reads);
// replace_owned_record_file for `.cvn`, or the cache folder standing for it
// (base/state_files.h).
base::Status replace_state_record_file(const std::filesystem::path& root, const std::filesystem::path& rel,
                                       std::string_view text, const std::function<bool(std::string_view)>& still_reads);

// The record `T` stored in `file`; with `links_within`, read under the
// same rule as the write.
template <typename T>
base::Result<T> load_record_file(const std::filesystem::path& file,
                                 const std::optional<std::filesystem::path>& links_within = std::nullopt) {
  auto text = links_within ? base::read_file_within(file, links_within) : base::read_file(file);
  if (!text) return std::unexpected(text.error());
  return from_text<T>(*text);
}

// replace_record_file where the old text still reads when it reads as a `T`.
template <typename T>
base::Status save_record_file(const std::filesystem::path& file, std::string_view text,
                              const std::optional<std::filesystem::path>& links_within = std::nullopt) {
  return replace_record_file(
      file, text, [](std::string_view old) { return from_text<T>(old).has_value(); }, links_within);
}

template <typename T>
base::Result<T> load_owned_record_file(const std::filesystem::path& root, std::string_view folder,
                                       const std::filesystem::path& rel) {
  auto text = base::read_owned_file(root, folder, rel);
  if (!text) return std::unexpected(text.error());
  return from_text<T>(*text);
}

template <typename T>
base::Status save_owned_record_file(const std::filesystem::path& root, std::string_view folder,
                                    const std::filesystem::path& rel, std::string_view text) {
  return replace_owned_record_file(root, folder, rel, text,
                                   [](std::string_view old) { return from_text<T>(old).has_value(); });
}

template <typename T>
base::Result<T> load_state_record_file(const std::filesystem::path& root, const std::filesystem::path& rel) {
  const base::StateFolderPlace place = base::state_folder_place(root);
  return load_owned_record_file<T>(place.anchor, place.folder, rel);
}

template <typename T>
base::Status save_state_record_file(const std::filesystem::path& root, const std::filesystem::path& rel,
                                    std::string_view text) {
  const base::StateFolderPlace place = base::state_folder_place(root);
  return save_owned_record_file<T>(place.anchor, place.folder, rel, text);
}

}  // namespace records
