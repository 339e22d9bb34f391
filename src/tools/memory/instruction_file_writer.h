// Edits of an agent instruction file (`CLAUDE.md` and the like) that never
// lose a change and never leave half a file: one lock per file, held
// across the read and the write of one edit, so two edits in this process
// cannot interleave and drop one of them; the new text goes to a
// temporary sibling renamed over the file. A symbolic link is written
// through (the link kept) only when its target stays inside `links_within`
// (the project root for a project's file); a link leading elsewhere is
// refused and its target left untouched.
//
// Thread-safe. The locks are kept for the process's life, one per path.
#pragma once

#include <filesystem>
#include <mutex>
#include <string_view>

#include "base/error.h"

namespace handlers_memory {

// The lock of one file, by its absolute, lexically normal path.
std::unique_lock<std::mutex> lock_instruction_file(const std::filesystem::path& file);

// Writes the whole text (parent folders made), under the rules above; the
// caller holds the file's lock.
base::Status write_instruction_file(const std::filesystem::path& file, std::string_view text,
                                    const std::filesystem::path& links_within);

}  // namespace handlers_memory
