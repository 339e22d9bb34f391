// Finding this program's own entries among the hook entries of an agent
// settings file: each feature ends its handler commands with a marker
// comment, and an entry is ours when one of its handlers' commands
// contains that marker. Entries of other tools are never touched.
#pragma once

#include <initializer_list>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace hooks {

// An object whose "hooks" array holds an object with a text "command"
// containing `marker` (plain substring test).
bool is_marked_entry(const nlohmann::json& entry, std::string_view marker);

// Removes from an array of entries those marked with any of `markers`,
// keeping the others in order; true when one was removed. A value that is
// not an array is left alone.
bool remove_marked_entries(nlohmann::json& entries, std::initializer_list<std::string_view> markers);

// The handler entry every feature writes: {"hooks": [{"command", "type"}]}
// with a "matcher" when one is given.
nlohmann::json command_entry(const std::string& command, const std::string* matcher = nullptr);

// The entry list of `event` in the settings' "hooks" object, both made
// when absent (or null). A settings value, "hooks" or list of another kind
// is the user's and is refused: putting a fresh list in its place would
// drop what the user wrote there.
base::Result<nlohmann::json*> hook_event_entries(nlohmann::json& settings, std::string_view event);

}  // namespace hooks
