// The "hotspots" view: the 50 most-called symbols, each with up to three of
// its most frequent callers.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "reports/diagrams/mermaid_text.h"
#include "reports/diagrams/views.h"

namespace diagrams {
namespace {

constexpr size_t kMaxHot = 50;
constexpr size_t kMaxCallers = 3;

}  // namespace

std::string call_hotspots(const std::vector<NodeRow>& nodes, const std::vector<EdgeRow>& edges) {
  std::unordered_map<std::string_view, const NodeRow*> index;
  for (const NodeRow& node : nodes) index[node.id] = &node;
  std::unordered_map<std::string_view, std::uint64_t> call_count;
  std::unordered_map<std::string_view, std::unordered_map<std::string_view, std::uint64_t>> callers_of;
  for (const EdgeRow& edge : edges) {
    if (edge.relation != "CALLS") continue;
    auto source = index.find(edge.source);
    auto target = index.find(edge.target);
    if (source == index.end() || target == index.end()) continue;
    if (target->second->node_type == "FILE" || target->second->node_type == "IMPORT") continue;
    ++call_count[edge.target];
    ++callers_of[edge.target][edge.source];
  }
  auto name_of = [&](std::string_view id) -> const std::string& { return index.at(id)->name; };

  std::vector<std::string_view> hot;
  for (const auto& [id, count] : call_count) hot.push_back(id);
  std::sort(hot.begin(), hot.end(), [&](std::string_view a, std::string_view b) {
    if (call_count[a] != call_count[b]) return call_count[a] > call_count[b];
    if (name_of(a) != name_of(b)) return name_of(a) < name_of(b);
    return a < b;  // a stable picture for equal names
  });
  if (hot.size() > kMaxHot) hot.resize(kMaxHot);
  const std::set<std::string_view> hot_set(hot.begin(), hot.end());

  IdMap ids;  // Mermaid id -> node name
  std::set<std::pair<std::string, std::string>> arrows;
  for (std::string_view hot_id : hot) {
    const std::string& hot_name = name_of(hot_id);
    const std::string mid = unique_id(hot_name, ids);
    ids[mid] = hot_name;

    std::vector<std::pair<std::string_view, std::uint64_t>> callers;
    for (const auto& [caller, count] : callers_of[hot_id])
      if (caller != hot_id) callers.emplace_back(caller, count);
    std::sort(callers.begin(), callers.end(), [&](const auto& a, const auto& b) {
      if (a.second != b.second) return a.second > b.second;
      if (name_of(a.first) != name_of(b.first)) return name_of(a.first) < name_of(b.first);
      return a.first < b.first;
    });
    if (callers.size() > kMaxCallers) callers.resize(kMaxCallers);
    std::stable_sort(callers.begin(), callers.end(),
                     [&](const auto& a, const auto& b) { return name_of(a.first) < name_of(b.first); });
    for (const auto& [caller, count] : callers) {
      const std::string& caller_name = name_of(caller);
      std::string caller_mid;
      if (hot_set.contains(caller)) {
        for (const auto& [id, name] : ids)
          if (name == caller_name) {
            caller_mid = id;
            break;
          }
      }
      if (caller_mid.empty()) caller_mid = unique_id(caller_name, ids);
      ids.try_emplace(caller_mid, caller_name);
      arrows.emplace(caller_mid, mid);
    }
  }
  std::string out = "graph LR\n";
  for (const auto& [id, name] : ids) out += "  " + mermaid_id(id) + "[" + bare_label(name) + "]\n";
  for (const auto& [from, to] : arrows) out += "  " + mermaid_id(from) + " --> " + mermaid_id(to) + "\n";
  return out;
}

}  // namespace diagrams
