// The project profile `.cvn/profile.json` that the console sets: a list of
// layers, each a JSON object with a `type` and a `config`. One reader serves
// the refactoring tools' danger-zone guard, the workflow tools and the
// remote console.
//
// Whatever the file holds, reading it never fails: a profile that cannot be
// used simply has no layers, and so no danger zones.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace handlers_build {

// The layers of a profile text: its top-level array, or an empty list when
// the text does not parse or is not an array.
std::vector<nlohmann::json> profile_layers_from_text(std::string_view text);
// `<root>/.cvn/profile.json`; an absent or unreadable file has no layers.
std::vector<nlohmann::json> load_profile_layers(const std::filesystem::path& root);

// Why `<root>/.cvn/profile.json`, which exists, gives no layers (unreadable,
// not JSON, not an array); none when it is absent or reads as a list.
std::optional<std::string> profile_problem(const std::filesystem::path& root);

// The string patterns of every layer whose `type` is exactly "danger_zone"
// and whose `config.patterns` is an array, in layer and array order,
// repeats kept; everything else is skipped.
std::vector<std::string> danger_zone_patterns(const std::vector<nlohmann::json>& layers);

}  // namespace handlers_build
