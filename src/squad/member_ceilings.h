// How large a squad may grow, from `<root>/.conductor/budget.json`: the
// squad's whole size and how many members one agent may add. An agent that
// invites helpers in a loop must hit a ceiling even when the user never
// wrote a budget, so an absent or unusable value gives a default; 0 is the
// user's explicit "no ceiling".
#pragma once

#include <cstdint>
#include <filesystem>

namespace squad {

inline constexpr std::uint64_t kDefaultMaxMembers = 20;
inline constexpr std::uint64_t kDefaultMaxMembersPerAgent = 5;

// `max_members`: a non-negative JSON integer, else 20; 0 means none.
std::uint64_t max_members(const std::filesystem::path& root);
// `max_members_per_agent`: a non-negative JSON integer, else 5; 0 means none.
std::uint64_t max_members_per_agent(const std::filesystem::path& root);

}  // namespace squad
