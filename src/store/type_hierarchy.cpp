// The type hierarchy walk and display names; see type_hierarchy.h.
#include "store/type_hierarchy.h"

namespace type_hierarchy {

std::vector<std::string> reachable_types(std::string_view start, const std::set<std::pair<std::string, std::string>>& pairs,
                                         Direction direction) {
  std::set<std::string, std::less<>> visited = {std::string(start)};
  std::set<std::string> reached;
  std::vector<std::string> work = {std::string(start)};
  while (!work.empty()) {
    std::string name = std::move(work.back());
    work.pop_back();
    for (const auto& [first, second] : pairs) {
      const std::string& from = direction == Direction::Up ? first : second;
      const std::string& to = direction == Direction::Up ? second : first;
      if (from != name || !visited.insert(to).second) continue;
      reached.insert(to);
      work.push_back(to);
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
