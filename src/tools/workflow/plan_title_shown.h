// A plan's title as the plan tools' replies show it. The title is the
// agent's free text and is stored whole, but a reply that lists plans
// carries every title, and one of 100,000 characters pushed every plan
// after it past the reply's size limit, where the agent never saw them.
// A line break held in a title would also break the one-line-per-plan
// layout. Replies show the title on one line, cut with "…" past a bound;
// the plan file, and the JSON form of code_plan_status, keep it as stored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace handlers_plan {

// Code points of a title shown in a line of a listing of plans.
inline constexpr std::size_t kListedTitleCharacters = 200;
// Code points of the title a reply about one plan shows.
inline constexpr std::size_t kShownTitleCharacters = 1000;

// The title on one line (control characters as blanks), cut to `characters`
// code points with "…" after when longer.
std::string shown_plan_title(std::string_view title, std::size_t characters = kListedTitleCharacters);

}  // namespace handlers_plan
