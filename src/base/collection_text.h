// Small list and text routines shared by many tool handlers, so that every
// caller applies the same rule. All are pure: they read their input and
// allocate their output. Lists keep the order of their input; nothing sorts
// or removes duplicates. Routines that return views point into their input,
// which must outlive the result.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace util {

// The pieces between separators, with empty pieces (doubled, leading or
// trailing separators) dropped.
std::vector<std::string_view> split_nonempty(std::string_view text, char separator);

// True when both names are equal after full Unicode lower-casing
// (base::to_lower_unicode; its limits apply).
bool name_matches_ignoring_case(std::string_view a, std::string_view b);

// True when the last "/"-separated component of a tag or reference name is a
// "v" or "V" followed immediately by an ASCII digit ("v1.2", "release/V3").
bool is_version_tag(std::string_view name);

}  // namespace util

namespace handlers_core {

// The first `limit` pairs (all of them when there are fewer), each as
// "name (count)".
std::vector<std::string> format_top_pairs(std::span<const std::pair<std::string, uint64_t>> pairs, size_t limit);

// The pieces between separators after the first `skip` pieces; empty pieces
// stay. A text with n separators has n + 1 pieces, so the empty text is one
// empty piece.
std::vector<std::string_view> pieces_after(std::string_view text, char separator, size_t skip);

}  // namespace handlers_core

namespace handlers_quality {

// The lines of a text: split after every line feed, a carriage return right
// before a line feed dropped, no empty last line after a final line feed.
// Empty lines in the middle stay; the empty text has no lines.
std::vector<std::string> lines_owned(std::string_view text);
// The same lines viewed in `text`, which must outlive them.
std::vector<std::string_view> lines_viewed(std::string_view text);

}  // namespace handlers_quality

namespace handlers_plan {

// The string elements of a JSON array, in order; elements of other types are
// skipped. A value that is not an array has no elements.
std::vector<std::string> json_strings(const nlohmann::json& array);

}  // namespace handlers_plan

namespace handlers_memory {

// The memory tools apply the same rule as the plan tools.
using handlers_plan::json_strings;

}  // namespace handlers_memory
