// Reading and replacing a record file. A file that no longer reads as its
// record is treated as empty by its owner and written over on the next save;
// keeping it aside first means a save never destroys data the user could
// still recover.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/state_files.h"
#include "records/codec.h"

namespace records {

// Writes `text` over `file` atomically. An existing regular file that does
// not read, or whose text `still_reads` rejects, is first copied aside with
// keep_unreadable_file_aside; a missing file is simply written.
base::Status replace_record_file(const std::filesystem::path& file, std::string_view text,
                                 const std::function<bool(std::string_view)>& still_reads);

// The same for the record file `rel` of the project's `.cvn` folder, read
// and written like every file there (no link followed, created 0600).
base::Status replace_state_record_file(const std::filesystem::path& root, const std::filesystem::path& rel,
                                       std::string_view text, const std::function<bool(std::string_view)>& still_reads);

// The record `T` stored in `file`.
template <typename T>
base::Result<T> load_record_file(const std::filesystem::path& file) {
  auto text = base::read_file(file);
  if (!text) return std::unexpected(text.error());
  return from_text<T>(*text);
}

// replace_record_file where the old text still reads when it reads as a `T`.
template <typename T>
base::Status save_record_file(const std::filesystem::path& file, std::string_view text) {
  return replace_record_file(file, text, [](std::string_view old) { return from_text<T>(old).has_value(); });
}

template <typename T>
base::Result<T> load_state_record_file(const std::filesystem::path& root, const std::filesystem::path& rel) {
  auto text = base::read_state_file(root, rel);
  if (!text) return std::unexpected(text.error());
  return from_text<T>(*text);
}

template <typename T>
base::Status save_state_record_file(const std::filesystem::path& root, const std::filesystem::path& rel,
                                    std::string_view text) {
  return replace_state_record_file(root, rel, text, [](std::string_view old) { return from_text<T>(old).has_value(); });
}

}  // namespace records
