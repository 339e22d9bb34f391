// Finding this program's own entries among the hook entries of an agent
// settings file: each feature ends its handler commands with a marker
// comment, and an entry is ours when one of its handlers' commands
// contains that marker. Entries of other tools are never touched.
#pragma once

#include <initializer_list>
#include <string_view>

#include <nlohmann/json.hpp>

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

}  // namespace hooks
