// The user's home folder, where the per-user files under ~/.cvn live.
#pragma once

#include <filesystem>
#include <optional>

namespace base {

// $HOME when set and not empty, else the account's home from the password
// database; nullopt when neither names one.
std::optional<std::filesystem::path> home_folder();

}  // namespace base
