/*
 * Looks up one ceiling in the squad's budget record and falls back to the given default for
 * whatever cannot be used. Nothing is kept here between calls.
 */
#include "squad/member_ceilings.h"

#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "conductor/squad_files.h"

namespace squad {
namespace {

std::uint64_t ceiling(const std::filesystem::path& root, const char* key, std::uint64_t fallback) {
  auto text = read_conductor_file(root, "budget.json");
  if (!text) return fallback;
  auto budget = base::parse_json_or_discarded(*text);
  if (budget.is_discarded() || !budget.is_object()) return fallback;
  auto it = budget.find(key);
  if (it == budget.end()) return fallback;
  // So 8 and 0 are taken as written, while 8.0, "8" and -1 all give the fallback, since a float or
  // a string is not converted.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return fallback;
}

}  // namespace

std::uint64_t max_members(const std::filesystem::path& root) {
  return ceiling(root, "max_members", kDefaultMaxMembers);
}

std::uint64_t max_members_per_agent(const std::filesystem::path& root) {
  return ceiling(root, "max_members_per_agent", kDefaultMaxMembersPerAgent);
}

}  // namespace squad
