// The module-level views: "architecture" (calls between groups of modules)
// and "dependency" (imports between modules, else calls).
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "reports/diagrams/mermaid_text.h"
#include "reports/diagrams/views.h"

namespace diagrams {
namespace {

constexpr size_t kMaxGroups = 30;
constexpr size_t kSmallModule = 5;

using PairCounts = std::map<std::pair<std::string, std::string>, std::uint64_t>;

// Counts cross-module pairs of the edges of one relation whose ends are known.
PairCounts count_pairs(const std::vector<EdgeRow>& edges, std::string_view relation,
                       const std::unordered_map<std::string_view, std::string>& module_by_id) {
  PairCounts counts;
  for (const EdgeRow& edge : edges) {
    if (edge.relation != relation) continue;
    auto source = module_by_id.find(edge.source);
    auto target = module_by_id.find(edge.target);
    if (source == module_by_id.end() || target == module_by_id.end()) continue;
    if (source->second == target->second) continue;
    ++counts[{source->second, target->second}];
  }
  return counts;
}

}  // namespace

std::string module_graph(const std::vector<NodeRow>& nodes, const std::vector<EdgeRow>& edges) {
  std::unordered_map<std::string_view, std::string> module_by_id;
  std::map<std::string, std::uint64_t> symbols;  // module -> symbol count
  for (const NodeRow& node : nodes) {
    if (node.node_type == "FILE" || node.node_type == "IMPORT") continue;
    std::string module = module_of(node.file_path);
    ++symbols[module];
    module_by_id[node.id] = std::move(module);
  }
  std::map<std::string, std::string> label_of;  // module -> group label
  std::map<std::string, std::uint64_t> group_size;
  for (const auto& [module, count] : symbols) {
    label_of[module] = count >= kSmallModule ? module : "other";
    group_size[label_of[module]] += count;
  }
  if (group_size.size() > kMaxGroups) {
    std::vector<std::pair<std::string, std::uint64_t>> ranked(group_size.begin(), group_size.end());
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::set<std::string> kept;
    for (size_t i = 0; i < kMaxGroups - 1; ++i) kept.insert(ranked[i].first);
    for (auto& [module, label] : label_of)
      if (!kept.contains(label)) label = "other";
  }
  std::set<std::string> groups;
  for (const auto& [module, label] : label_of) groups.insert(label);

  PairCounts pairs;
  for (const EdgeRow& edge : edges) {
    if (edge.relation != "CALLS") continue;
    auto source = module_by_id.find(edge.source);
    auto target = module_by_id.find(edge.target);
    if (source == module_by_id.end() || target == module_by_id.end()) continue;
    auto label = [&](const std::string& module) {
      auto found = label_of.find(module);
      return found == label_of.end() ? std::string("other") : found->second;
    };
    std::string from = label(source->second), to = label(target->second);
    if (from == to) continue;
    ++pairs[{std::move(from), std::move(to)}];
  }

  std::string out = "graph LR\n";
  for (const std::string& group : groups)
    out += "  " + mermaid_id(slug_id(group)) + "[" + bare_label(group) + "]\n";
  std::set<std::pair<std::string, std::string>> written;
  for (const auto& [pair, count] : pairs) {
    std::pair<std::string, std::string> ids{mermaid_id(slug_id(pair.first)), mermaid_id(slug_id(pair.second))};
    if (!written.insert(ids).second) continue;
    out += "  " + ids.first + " --> " + ids.second + "\n";
  }
  return out;
}

std::string import_graph(const std::vector<NodeRow>& nodes, const std::vector<EdgeRow>& edges) {
  std::unordered_map<std::string_view, std::string> module_by_id;
  for (const NodeRow& node : nodes)
    if (node.node_type != "IMPORT") module_by_id[node.id] = module_of(node.file_path);
  PairCounts pairs = count_pairs(edges, "IMPORTS", module_by_id);
  if (pairs.empty()) pairs = count_pairs(edges, "CALLS", module_by_id);
  if (pairs.empty()) return "graph LR\n  empty[\"No import edges in graph\"]\n";

  std::set<std::string> modules;
  for (const auto& [pair, count] : pairs) {
    modules.insert(pair.first);
    modules.insert(pair.second);
  }
  if (modules.size() > kMaxGroups) {
    std::map<std::string, std::uint64_t> weight;
    for (const auto& [pair, count] : pairs) {
      weight[pair.first] += count;
      weight[pair.second] += count;
    }
    std::vector<std::pair<std::string, std::uint64_t>> ranked(weight.begin(), weight.end());
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::set<std::string> kept;
    for (size_t i = 0; i < kMaxGroups - 1; ++i) kept.insert(ranked[i].first);
    auto fold = [&](const std::string& module) { return kept.contains(module) ? module : std::string("other"); };
    PairCounts folded;
    for (const auto& [pair, count] : pairs) {
      std::string from = fold(pair.first), to = fold(pair.second);
      if (from == to) continue;
      folded[{std::move(from), std::move(to)}] += count;
    }
    pairs = std::move(folded);
    modules = std::move(kept);
    modules.insert("other");
  }
  std::string out = "graph LR\n";
  for (const std::string& module : modules)
    out += "  " + mermaid_id(safe_id(module)) + "[\"" + escape_label(module) + "\"]\n";
  for (const auto& [pair, count] : pairs) {
    out += "  " + mermaid_id(safe_id(pair.first));
    out += count >= 2 ? " -->|" + std::to_string(count) + "| " : std::string(" --> ");
    out += mermaid_id(safe_id(pair.second)) + "\n";
  }
  return out;
}

}  // namespace diagrams
