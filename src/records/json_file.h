// Reading a JSON file that may be missing or broken, for the many small
// state files (rosters, ledgers, caches, settings) whose readers fall back
// to a default either way.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace records {

// The file's JSON value; nothing when the file cannot be read or does not
// parse.
std::optional<nlohmann::json> read_json_file(const std::filesystem::path& path);

// The same for the file `rel` of the project's folder `folder` that cvn
// owns (`.cvn`, `.conductor`), opened like every file there: a link on the
// way reads as nothing, never as the file it leads to.
std::optional<nlohmann::json> read_owned_json_file(const std::filesystem::path& root, std::string_view folder,
                                                   const std::filesystem::path& rel);

}  // namespace records
