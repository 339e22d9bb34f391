// File-system paths in written records. A path on this system is a string
// of bytes, but a record is UTF-8 text; a path that is not valid UTF-8 has
// no faithful JSON form, so writing a record that holds one fails instead
// of storing a different path.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace records {

// Fails with "path contains invalid UTF-8 characters".
base::Status check_path_is_utf8(const std::filesystem::path& path);

}  // namespace records
