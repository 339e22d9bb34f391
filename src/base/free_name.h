// Names for copies kept beside a file: a copy is never written over an
// earlier one, which may be the only record of the user's original text.
#pragma once

#include <filesystem>
#include <optional>

namespace base {

// `wanted` when nothing (not even a dangling link) is there, else the
// first of "<wanted>.2", "<wanted>.3", ... up to ".100" that is free; none
// when all are taken.
std::optional<std::filesystem::path> first_free_name(const std::filesystem::path& wanted);

}  // namespace base
