// Reading a JSON file that may be missing or broken, for the many small
// state files (rosters, ledgers, caches, settings) whose readers fall back
// to a default either way.
#pragma once

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace records {

// The file's JSON value; nothing when the file cannot be read or does not
// parse.
std::optional<nlohmann::json> read_json_file(const std::filesystem::path& path);

}  // namespace records
