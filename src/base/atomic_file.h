// Writing files so that a reader never sees a half-written one: the content
// goes to a temporary sibling, is flushed to disk, and is renamed over the
// target. A failure leaves the previous file untouched.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace base {

struct AtomicWriteOptions {
  // Permission bits of the new file (for example 0600 for files holding
  // secrets); when absent the target's current mode is kept, or 0644.
  std::optional<std::filesystem::perms> mode;
  // Create missing parent folders first.
  bool create_parents = true;
};

Status write_file_atomically(const std::filesystem::path& target, std::string_view content,
                             const AtomicWriteOptions& options = {});

// Reads a whole file; a missing file is an error whose message names it.
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace base
