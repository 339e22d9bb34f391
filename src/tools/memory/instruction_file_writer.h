// Edits of an agent instruction file (`CLAUDE.md` and the like) that never
// lose a change and never leave half a file: one lock per file, held
// across the read and the write of one edit, so two edits cannot
// interleave and drop one of them. In this process it is a mutex; across
// processes (a daemon and a plain `cvn mcp` on one project, every server
// on the user's global file) it is a flock on the folder holding the file,
// as the file itself is replaced by each write. The new text goes to a
// temporary sibling renamed over the file. A symbolic link is written
// through (the link kept) only when its target stays inside `links_within`
// (the project root for a project's file); a link leading elsewhere is
// refused and its target left untouched.
//
// Thread-safe. The locks are kept for the process's life, one per path.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "workspace/file_lock.h"

namespace handlers_memory {

struct InstructionFileLock {
  std::unique_lock<std::mutex> in_process;
  std::optional<workspace::FileLock> across_processes;  // none while the folder is missing
};

// The lock of one file, by its absolute, lexically normal path.
InstructionFileLock lock_instruction_file(const std::filesystem::path& file);

// Writes the whole text (parent folders made), under the rules above; the
// caller holds the file's lock.
base::Status write_instruction_file(const std::filesystem::path& file, std::string_view text,
                                    const std::filesystem::path& links_within);

}  // namespace handlers_memory
