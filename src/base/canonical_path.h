// A path resolved through every link, "." and "..", for naming a project
// root the same way whichever form the user typed (`.`, `../app`, a link).
#pragma once

#include <filesystem>

namespace base {

// The canonical path; the path as given when that fails (missing,
// unreadable, a NUL byte inside), so callers can still report it.
std::filesystem::path canonical_or_same(const std::filesystem::path& path);

}  // namespace base
