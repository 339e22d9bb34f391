// Helpers of the type hierarchy view: walking a set of inheritance pairs
// (type name, base name) up or down from one type, and naming a type
// reference for display. Pure functions over the view's own tables.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace type_hierarchy {

enum class Direction { Up, Down };

// Up follows pairs from their first element to their second, down the
// other way. Every name reached, sorted by bytes; never the start name.
std::vector<std::string> reachable_types(std::string_view start, const std::set<std::pair<std::string, std::string>>& pairs,
                                         Direction direction);

// The mapped name of the reference; else the name of the first node whose
// id is the reference or ends with "_" and the reference; else the part of
// the reference after its last "::".
std::string display_name(const std::map<std::string, std::string>& names,
                         const std::vector<std::pair<std::string, std::string>>& nodes, std::string_view reference);

}  // namespace type_hierarchy
