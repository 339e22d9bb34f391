// The type hierarchy walk and display names; see type_hierarchy.h.
#include "store/type_hierarchy.h"

namespace type_hierarchy {

std::vector<std::string> reachable_types(std::string_view start, const std::set<std::pair<std::string, std::string>>& pairs,
                                         Direction direction) {
  // The links by the end the walk leaves from, so that each step reads
  // only its own: a walk over every type of a large project scanning all
  // links at each step grew with their product.
  std::multimap<std::string_view, std::string_view> next;
  for (const auto& [first, second] : pairs)
    direction == Direction::Up ? next.emplace(first, second) : next.emplace(second, first);
  std::set<std::string_view> visited = {start};
  std::set<std::string> reached;
  std::vector<std::string_view> work = {start};
  while (!work.empty()) {
    const std::string_view name = work.back();
    work.pop_back();
    const auto [from, to] = next.equal_range(name);
    for (auto link = from; link != to; ++link) {
      if (!visited.insert(link->second).second) continue;
      reached.insert(std::string(link->second));
      work.push_back(link->second);
    }
  }
  return {reached.begin(), reached.end()};
}

std::string display_name(const std::map<std::string, std::string>& names,
                         const std::vector<std::pair<std::string, std::string>>& nodes, std::string_view reference) {
  if (auto it = names.find(std::string(reference)); it != names.end()) return it->second;
  for (const auto& [id, name] : nodes) {
    if (!std::string_view(id).ends_with(reference)) continue;
    if (id.size() == reference.size() || id[id.size() - reference.size() - 1] == '_') return name;
  }
  auto at = reference.rfind("::");
  return std::string(at == std::string_view::npos ? reference : reference.substr(at + 2));
}

}  // namespace type_hierarchy
